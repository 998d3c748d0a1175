#include "align/pair_aligner.h"
#include "util/todo.h"
bool PairAligner::superpose(double*, double*, const ResidueMap&) const { KIRV_TODO(); }
