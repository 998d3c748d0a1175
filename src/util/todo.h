// Placeholder for operations still being written; removed when all are in.
#pragma once
#include <cstdio>
#include <cstdlib>
#define KIRV_TODO() (std::fprintf(stderr, "internal: %s is not built yet\n", __func__), std::abort())
