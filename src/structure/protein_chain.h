// A selection of residues of one structure file: the unit that is aligned.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "structure/atom_record.h"
#include "structure/pdb_file.h"
#include "util/output_file.h"

// One residue correspondence: for each residue of the moved chain the index
// of the aligned residue of the other chain, or a negative value.
using ResidueMap = std::vector<int32_t>;

// n rows of (x, y, z) in one block, with a table of row pointers.
class CoordinateRows {
 public:
  CoordinateRows() = default;
  explicit CoordinateRows(int n);

  int size() const { return m_count; }
  double* operator[](int i) { return m_rows[i]; }
  const double* operator[](int i) const { return m_rows[i]; }
  double** rows() { return m_rows.get(); }

 private:
  int m_count = 0;
  std::unique_ptr<double[]> m_block;
  std::unique_ptr<double*[]> m_rows;
};

// A coordinate that the PDB writers could not write in its columns.
struct WideCoordinate {
  char axis;  // 'x', 'y' or 'z'
  double value;
};

class ProteinChain {
 public:
  ProteinChain();

  // c: a chain identifier byte as typed (1-255; a lower-case ASCII letter
  // means the capital, '_' the blank identifier), or one of the markers
  // of m_chain_id, kept as they are.
  void set_chain_id(int c);
  void set_pocket_id(int32_t p);
  void set_residue_range(int32_t first, int32_t last);
  void set_ca_only(bool flag);
  void clear();

  void load(PdbFile* file, int chain_id);
  void load_pocket(PdbFile* file, int32_t pocket_id);
  void load_all_chains(PdbFile* file);

  // Geometry. t is three doubles, R nine doubles row-major: x -> R x + t.
  CoordinateRows coordinates() const;
  CoordinateRows transformed_coordinates(const double* t, const double* R) const;
  double rmsd(const ProteinChain& other, const double* t, const double* R,
              const ResidueMap& map) const;

  // Writers. t and R may be null: the coordinates are then written unmoved.
  // The PDB writers stop at the first coordinate that the eight columns of
  // its field can not hold (or that is no number) and give it back; the
  // records before it are written.
  std::optional<WideCoordinate> write_pdb_atoms(FILE* stream, int32_t model, const double* t,
                                                const double* R) const;
  std::optional<WideCoordinate> write_pdb_model(FILE* stream, int32_t model, bool all_atoms,
                                                const double* t, const double* R) const;
  // write_pdb_model with every atom, into a result file; a coordinate that
  // does not fit ends the run with "Can not write the PDB file <path>: ..."
  // naming the chain by its input, and the result is given up.
  void write_result_model(const OutputFile& output, int32_t model, const double* t,
                          const double* R) const;
  // That refusal: the line, naming the file and this chain, and the end of
  // the run with status 1.
  [[noreturn]] void refuse_wide_coordinate(const std::string& path,
                                           const WideCoordinate& wide) const;
  void write_coordinates(const std::string& path) const;
  void write_sequence(FILE* stream) const;

  int residue_count() const { return static_cast<int>(m_residues.size()); }

  PdbFile* m_file;
  std::string m_spec;
  // A chain identifier byte, 1-255, as the ATOM records hold it; or 0: not
  // given, the chain of the file's first ATOM record; -1: every chain; -2
  // or below: no such chain (the k-th chain asked for is not in the file).
  int m_chain_id;
  int32_t m_pocket_id;
  int32_t m_first_residue;
  int32_t m_last_residue;
  bool m_ca_only;
  char m_name[6];
  char m_id_code[5];
  std::vector<AtomRecord> m_residues;
};

bool is_ca(const AtomRecord& record);
bool same_residue_name(const AtomRecord& a, const AtomRecord& b);
bool same_atom_name(const AtomRecord& a, const AtomRecord& b);
char residue_letter(const char* name);
