// One coordinate record of a structure file.
#pragma once

#include <cstdint>

struct AtomRecord {
  AtomRecord();

  int32_t m_serial;
  char m_atom_name[5];     // exactly as in columns 13-16, blanks kept
  char m_residue_name[4];  // columns 18-20
  // Column 22 as read: any byte but NUL (a line holding NUL is refused),
  // 0x80-0xff included; blank by default.
  unsigned char m_chain_id;
  // Column 17 (alternate location) and column 27 (insertion code) as read,
  // blank by default. Only written back: residue 52A is residue 52 to every
  // selection, and each location of an atom is a record of its own.
  unsigned char m_alt_loc;
  unsigned char m_insertion_code;
  // Columns 55-60 (occupancy) and 61-66 (temperature factor) as read, six
  // characters each and a terminator: a blank for a column that the line
  // does not reach or that holds a line break byte; blanks by default. Only
  // written back, so that a reader of the result can still choose between
  // the locations of an atom by their occupancy.
  char m_occupancy[7];
  char m_temperature_factor[7];
  int32_t m_pocket_id;     // pocket files only; 0 in PDB files
  int32_t m_residue_number;
  double m_x;
  double m_y;
  double m_z;
};

// Serial numbers of five columns in hybrid-36, the form that files of more
// than 99999 atoms use: 0 to 99999 in decimal, then "A0000" (100000) to
// "ZZZZZ" with capitals and digits, then "a0000" to "zzzzz".
constexpr int32_t hybrid36_first = 100000;
constexpr int32_t hybrid36_last = 87440031;  // "zzzzz"

// The number of the five characters text[0..4] when they are a hybrid-36
// number past 99999 (a letter first); false otherwise.
bool decode_hybrid36(const char* text, int32_t* value);

// Writes value, one from hybrid36_first to hybrid36_last, as its five
// characters and a terminator.
void encode_hybrid36(int32_t value, char (&text)[6]);
