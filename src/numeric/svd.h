// Singular value decomposition (Golub-Reinsch) in 1-based row-pointer layout.
#pragma once

// a[1..m][1..n] is replaced by U, w[1..n] receives the singular values
// (unsorted, non-negative), v[1..n][1..n] receives V (not transposed).
// Ends the run with status 1 (numeric_error) when a value does not converge.
void svdcmp(double** a, int m, int n, double* w, double** v);

double hypotenuse(double a, double b);
double* vector(long nl, long nh);
void release_vector(double* p, long nl);
// Writes the decomposition's three failure lines to standard error, whatever
// the debug level, and ends the run with status 1 (end_run).
[[noreturn]] void numeric_error(const char* text);
