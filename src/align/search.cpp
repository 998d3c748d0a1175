#include "align/pair_aligner.h"
#include "util/todo.h"
bool PairAligner::initial_solution(int, ResidueMap&) const { KIRV_TODO(); }
double PairAligner::iterative_search() { KIRV_TODO(); }
