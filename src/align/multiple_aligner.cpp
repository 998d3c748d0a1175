#include "align/multiple_aligner.h"
#include "util/todo.h"
MultipleAligner::MultipleAligner(int32_t) { KIRV_TODO(); }
MultipleAligner::~MultipleAligner() {}
void MultipleAligner::set_chain(int, ProteinChain*) { KIRV_TODO(); }
void MultipleAligner::align() { KIRV_TODO(); }
void MultipleAligner::update_centre() { KIRV_TODO(); }
void MultipleAligner::write_pdb(const std::string&) const { KIRV_TODO(); }
void MultipleAligner::write_solution(const std::string&) const { KIRV_TODO(); }
void MultipleAligner::resize(int32_t) { KIRV_TODO(); }
