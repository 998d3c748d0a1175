[Abstact]
Alignment result of a.pdb AND b.pdb

[Result]
 0.000000 6

[Alignment]
 0 1 2 -1 -1 5
[Translation]
 1.000000 0.000000 0.000000

[Rotation]
 1 0 0
 0 1 0
 0 0 1

