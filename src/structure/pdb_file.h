// The parsed contents of one PDB or pocket file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "structure/atom_record.h"

class PdbFile {
 public:
  explicit PdbFile(const char* path = nullptr);

  void clear();
  void read_pdb_file(const std::string& path);
  void read_pocket_file(const std::string& path);

  // The n-th distinct chain identifier in atom order, as its byte value
  // (1-255), or -2 when the file has fewer chains; n = 0 counts as 1.
  int nth_chain_id(unsigned n) const;
  // The n-th distinct pocket identifier in atom order, or -2.
  int32_t nth_pocket_id(int32_t n) const;

  std::string m_path;
  char m_id_code[5];
  char m_classification[41];
  int32_t m_coordinate_count;
  std::vector<AtomRecord> m_atoms;
};
