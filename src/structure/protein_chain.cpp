#include "structure/protein_chain.h"
#include "util/todo.h"
ProteinChain::ProteinChain() { KIRV_TODO(); }
void ProteinChain::set_chain_id(signed char) { KIRV_TODO(); }
void ProteinChain::set_pocket_id(int32_t) { KIRV_TODO(); }
void ProteinChain::set_residue_range(int32_t, int32_t) { KIRV_TODO(); }
void ProteinChain::set_ca_only(bool) { KIRV_TODO(); }
void ProteinChain::clear() { KIRV_TODO(); }
void ProteinChain::load(PdbFile*, signed char) { KIRV_TODO(); }
void ProteinChain::load_pocket(PdbFile*, int32_t) { KIRV_TODO(); }
void ProteinChain::load_all_chains(PdbFile*) { KIRV_TODO(); }
