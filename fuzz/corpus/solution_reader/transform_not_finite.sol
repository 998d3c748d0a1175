[Translation]
 nan 0 0
[Rotation]
 1 0 0 0 1e999 0 0 0 [31mx
