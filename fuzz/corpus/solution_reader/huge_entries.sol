[Alignment]
 0 1 2 99999 -99999999999 2147483648
[Translation]
 1e400 0 0
[Rotation]
 1 0 0 0 1 0 0 0 1
