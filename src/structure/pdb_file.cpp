#include "structure/pdb_file.h"
#include "util/todo.h"
PdbFile::PdbFile(const char*) { KIRV_TODO(); }
void PdbFile::clear() { KIRV_TODO(); }
void PdbFile::read_pdb_file(const std::string&) { KIRV_TODO(); }
void PdbFile::read_pocket_file(const std::string&) { KIRV_TODO(); }
signed char PdbFile::nth_chain_id(unsigned) const { KIRV_TODO(); }
int32_t PdbFile::nth_pocket_id(int32_t) const { KIRV_TODO(); }
