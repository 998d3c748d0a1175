#include "align/pair_aligner.h"
#include "util/todo.h"
double PairAligner::align_sequential(const double*, const double*, ResidueMap&, double) const { KIRV_TODO(); }
double PairAligner::realign(bool) { KIRV_TODO(); }
void PairAligner::report() { KIRV_TODO(); }
