[Translation]
 1.5 -0