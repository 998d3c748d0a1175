// Helpers of the structure tests: files written into a temporary directory,
// PDB lines built column by column, and the lines of a written stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "structure/pdb_file.h"
#include "structure/protein_chain.h"
#include "support/kirv_run.h"
#include "util/log.h"

namespace structure_test {

using kirv_test::atom_line;
using kirv_test::format;
using kirv_test::pocket_line;
using kirv_test::record;

// A PdbFile read from the given text through a file in a temporary folder.
inline PdbFile read_pdb_text(const std::string& text, const std::string& name = "in.pdb") {
  kirv_test::WorkDir dir;
  dir.write(name, text);
  PdbFile file;
  file.read_pdb_file(dir.file(name));
  return file;
}

inline PdbFile read_pocket_text(const std::string& text, const std::string& name = "in.poc") {
  kirv_test::WorkDir dir;
  dir.write(name, text);
  PdbFile file;
  file.read_pocket_file(dir.file(name));
  return file;
}

// Places text at column first (counted from 1) of line, padding with blanks.
inline void put(std::string& line, int first, const std::string& text) {
  const size_t begin = static_cast<size_t>(first - 1);
  if (line.size() < begin + text.size()) line.resize(begin + text.size(), ' ');
  line.replace(begin, text.size(), text);
}

// Everything a callback writes to a FILE*, as text.
template <typename Write>
std::string written(Write write) {
  FILE* stream = std::tmpfile();
  write(stream);
  std::fflush(stream);
  std::string text;
  std::rewind(stream);
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, count);
  std::fclose(stream);
  return text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  return kirv_test::split_lines(text);
}

// Copies at most size - 1 characters of text and the terminator.
inline void copy_text(char* out, size_t size, const char* text) {
  size_t i = 0;
  for (; i + 1 < size && text[i] != '\0'; ++i) out[i] = text[i];
  out[i] = '\0';
}

// A record of a chain built in memory.
inline AtomRecord make_record(int serial, const char* atom_name, const char* residue_name,
                              char chain, int residue_number, double x, double y, double z) {
  AtomRecord r;
  r.m_serial = serial;
  copy_text(r.m_atom_name, sizeof r.m_atom_name, atom_name);
  copy_text(r.m_residue_name, sizeof r.m_residue_name, residue_name);
  r.m_chain_id = static_cast<unsigned char>(chain);
  r.m_residue_number = residue_number;
  r.m_x = x;
  r.m_y = y;
  r.m_z = z;
  return r;
}

// Sets the debug level for one scope and puts the old one back.
class DebugLevel {
 public:
  explicit DebugLevel(int level) : m_saved(debug_level) { set_debug_level(level); }
  ~DebugLevel() { set_debug_level(m_saved); }

 private:
  int m_saved;
};

}  // namespace structure_test
