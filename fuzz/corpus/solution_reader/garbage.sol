[Alignment] trailing text
 x 1 y 2
[Translation]
 nan inf -inf
[Rotation]
 1e308 1e308 1e308 0 1 0 0 0 1
 [Alignment]
[alignment]
