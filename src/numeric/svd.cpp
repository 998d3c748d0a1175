#include "numeric/svd.h"
#include <cstdio>
#include <cstdlib>
#define KIRV_TODO() (std::fprintf(stderr, "internal: %s is not built yet\n", __func__), std::abort())
void svdcmp(double**, int, int, double*, double**) { KIRV_TODO(); }
double hypotenuse(double, double) { KIRV_TODO(); }
double* vector(long, long) { KIRV_TODO(); }
void release_vector(double*, long) { KIRV_TODO(); }
void numeric_error(const char*) { KIRV_TODO(); }
