#include "structure/protein_chain.h"
#include "util/todo.h"
CoordinateRows::CoordinateRows(int) { KIRV_TODO(); }
CoordinateRows ProteinChain::coordinates() const { KIRV_TODO(); }
CoordinateRows ProteinChain::transformed_coordinates(const double*, const double*) const { KIRV_TODO(); }
double ProteinChain::rmsd(const ProteinChain&, const double*, const double*, const ResidueMap&) const { KIRV_TODO(); }
void ProteinChain::write_pdb_atoms(FILE*, int32_t, const double*, const double*) const { KIRV_TODO(); }
void ProteinChain::write_pdb_model(FILE*, int32_t, bool, const double*, const double*) const { KIRV_TODO(); }
void ProteinChain::write_coordinates(const std::string&) const { KIRV_TODO(); }
void ProteinChain::write_sequence(FILE*) const { KIRV_TODO(); }
bool is_ca(const AtomRecord&) { KIRV_TODO(); }
bool same_residue_name(const AtomRecord&, const AtomRecord&) { KIRV_TODO(); }
bool same_atom_name(const AtomRecord&, const AtomRecord&) { KIRV_TODO(); }
char residue_letter(const char*) { KIRV_TODO(); }
