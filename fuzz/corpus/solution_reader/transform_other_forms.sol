[Translation]
 0x1.8p1 +2.0 1e-3
[Rotation]
 1 0 0
 0 1 0
 0 0 1
