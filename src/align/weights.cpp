#include "align/pair_aligner.h"
#include "util/todo.h"
void PairAligner::compute_weights() { KIRV_TODO(); }
double PairAligner::align() { KIRV_TODO(); }
