// One coordinate record of a structure file.
#pragma once

#include <cstdint>

struct AtomRecord {
  AtomRecord();

  int32_t m_serial;
  char m_atom_name[5];     // exactly as in columns 13-16, blanks kept
  char m_residue_name[4];  // columns 18-20
  signed char m_chain_id;  // column 22, blank by default
  int32_t m_pocket_id;     // pocket files only; 0 in PDB files
  int32_t m_residue_number;
  double m_x;
  double m_y;
  double m_z;
};
