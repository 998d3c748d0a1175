#include "align/pair_aligner.h"
#include "util/todo.h"
double PairAligner::branch_and_bound() { KIRV_TODO(); }
