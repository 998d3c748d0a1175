[Abstact]
Alignment result of a.pdb AND b.pdb

[Result]
 0.512345 10

[Alignment]
   0   1   2   3   4   5   6   7   8   9  -1  -1

[Translation]
 1.500000 -0.750000 0.000000

[Rotation]
 1.000000 0.000000 0.000000
 0.000000 1.000000 0.000000
 0.000000 0.000000 1.000000

