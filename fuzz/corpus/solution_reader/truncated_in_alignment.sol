[Abstact]
Alignment result of a.pdb AND b.pdb

[Result]
 0.512345 10

[Alignment]
   0   1   2   3  