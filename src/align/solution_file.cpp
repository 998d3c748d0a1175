#include "align/pair_aligner.h"
#include "util/todo.h"
void PairAligner::write_solution(const std::string&) const { KIRV_TODO(); }
double PairAligner::evaluate_solution(const std::string&) { KIRV_TODO(); }
double PairAligner::improve_solution(const std::string&) { KIRV_TODO(); }
double PairAligner::refine() { KIRV_TODO(); }
