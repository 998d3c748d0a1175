#include "align/pair_aligner.h"
#include "util/todo.h"
PairAligner::PairAligner(ProteinChain*, ProteinChain*) { KIRV_TODO(); }
void PairAligner::set_chain(int, ProteinChain*) { KIRV_TODO(); }
void PairAligner::set_solution(const double*, const double*, const ResidueMap&) { KIRV_TODO(); }
int32_t PairAligner::count_aligned(const ResidueMap&) const { KIRV_TODO(); }
int32_t PairAligner::count_breaks(const ResidueMap&) const { KIRV_TODO(); }
int32_t PairAligner::count_permutations(const ResidueMap&) const { KIRV_TODO(); }
double PairAligner::sequence_identity(const ResidueMap&) const { KIRV_TODO(); }
