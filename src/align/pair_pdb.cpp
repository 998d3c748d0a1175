#include "align/pair_aligner.h"
#include "util/todo.h"
void PairAligner::write_pdb(const std::string&) const { KIRV_TODO(); }
