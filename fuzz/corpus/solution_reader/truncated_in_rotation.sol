[Translation]
 1 2 3
[Rotation]
 1 0 0
 0 1