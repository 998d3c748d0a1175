[Translation]
 1.5 -0.75 0
[Rotation]
 0 -1 0 1 0 0 0 0 1
