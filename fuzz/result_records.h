// A check shared by the reader targets: the first model of a PDB result
// that a target wrote reads back, through the program's own reader, to the
// records it was written from, every column that the alignment carries
// along kept (atom name, alternate location, residue name, chain, residue
// number, insertion code, and the text of the occupancy and temperature
// factor columns). The coordinates are moved, and a serial past
// "zzzzz" is written as "*****": those two are not compared. A record that
// does not read back is a crash.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "structure/atom_record.h"
#include "structure/pdb_file.h"
#include "util/log.h"

namespace kirv_fuzz {

inline bool same_columns(const AtomRecord& a, const AtomRecord& b) {
  return std::strcmp(a.m_atom_name, b.m_atom_name) == 0 && a.m_alt_loc == b.m_alt_loc &&
         std::strcmp(a.m_residue_name, b.m_residue_name) == 0 && a.m_chain_id == b.m_chain_id &&
         a.m_residue_number == b.m_residue_number && a.m_insertion_code == b.m_insertion_code &&
         std::strcmp(a.m_occupancy, b.m_occupancy) == 0 &&
         std::strcmp(a.m_temperature_factor, b.m_temperature_factor) == 0;
}

inline void expect_model_reads_back(const char* path, const std::vector<AtomRecord>& written) {
  PdbFile back;
  back.read_pdb_file(path);  // model 1: the reader stops at its ENDMDL
  if (back.m_atoms.size() != written.size()) {
    log_error("model 1 of %s reads back to %zu records, %zu were written", path,
              back.m_atoms.size(), written.size());
    std::abort();
  }
  for (size_t i = 0; i < written.size(); ++i) {
    if (!same_columns(back.m_atoms[i], written[i])) {
      log_error("record %zu of model 1 of %s does not read back to the record written", i + 1,
                path);
      std::abort();
    }
  }
}

}  // namespace kirv_fuzz
