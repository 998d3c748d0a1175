/*
 * Builds the residue list of one chain or pocket from a PdbFile that has already been read. The
 * setters fix the chain, pocket, residue range and CA-only choice, and the loaders read those
 * fields, so the setters must be called first. load copies the file's code and works out the
 * chain. It names the chain and keeps the matching atoms in file order. load_pocket instead
 * averages the selected atoms of each residue number into one record per residue.
 */
#include "structure/protein_chain.h"

#include <cstring>
#include <map>

#include "util/log.h"
#include "util/run_end.h"
#include "util/text.h"

namespace {

// Only the ASCII letters change case: any other byte, 0x80-0xff included,
// stays the identifier it is.
int normalised_chain_id(int c) {
  // For example 'b' (98) becomes 'B' (66).
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // This is the inverse of chain_character, so a typed "_" selects the blank chain.
  if (c == '_') return ' ';
  return c;
}

// The character that stands for a chain identifier in names: '_' for the
// blank one.
char chain_character(int c) { return c == ' ' ? '_' : static_cast<char>(c); }

}  // namespace

ProteinChain::ProteinChain()
    : m_file(nullptr),
      m_chain_id(0),
      m_pocket_id(0),
      m_first_residue(0),
      m_last_residue(0),
      m_ca_only(true),
      m_name{},
      m_id_code{} {}

void ProteinChain::set_chain_id(int c) { m_chain_id = normalised_chain_id(c); }

void ProteinChain::set_pocket_id(int32_t p) { m_pocket_id = p; }

void ProteinChain::set_residue_range(int32_t first, int32_t last) {
  m_first_residue = first;
  m_last_residue = last;
}

void ProteinChain::set_ca_only(bool flag) { m_ca_only = flag; }

void ProteinChain::clear() {
  m_name[0] = '\0';
  m_id_code[0] = '\0';
  m_residues.clear();
}

void ProteinChain::load(PdbFile* file, int chain_id) {
  // A null file keeps the file of an earlier call, so the first call must pass one.
  if (file != nullptr) m_file = file;
  // A chain_id of 0 keeps the identifier set earlier by set_chain_id or load_all_chains.
  if (chain_id != 0) m_chain_id = normalised_chain_id(chain_id);

  clear();
  // The copy is bounded by 4 characters, so it always leaves room for the terminator.
  const size_t copied = strnlen(m_file->m_id_code, sizeof m_id_code - 1);
  std::memcpy(m_id_code, m_file->m_id_code, copied);
  m_id_code[copied] = '\0';

  // This gives the chain of the first ATOM record, or -2 when the file has no atoms; -2 then ends
  // the run below, while -1 (every chain) passes.
  if (m_chain_id == 0) m_chain_id = m_file->nth_chain_id(1);
  if (m_chain_id < -1) {
    log_error("Can not find valid chain in PDB file %s!", m_file->m_path.c_str());
    end_run(1);
  }

  // The name is the code followed by one chain character, at most 4 + 1 + terminator = 6 bytes,
  // for example "1ABC" and chain ' ' give "1ABC_".
  const size_t code_length = std::strlen(m_id_code);
  std::memcpy(m_name, m_id_code, code_length);
  m_name[code_length] = chain_character(m_chain_id);
  m_name[code_length + 1] = '\0';

  const bool every_chain = m_chain_id == -1;
  for (const AtomRecord& atom : m_file->m_atoms) {
    if (m_ca_only && !is_ca(atom)) continue;
    if (!every_chain && atom.m_chain_id != m_chain_id) continue;
    // A bound of 0 or below means that side is open.
    if (m_first_residue > 0 && atom.m_residue_number < m_first_residue) continue;
    if (m_last_residue > 0 && atom.m_residue_number > m_last_residue) continue;
    m_residues.push_back(atom);
  }

  // The code and the identifier come from the file: a byte that is not
  // printable is shown by its code.
  if (m_residues.empty()) {
    log_warning("Empty chain! PDB file: %s, Chain ID: %s!", m_file->m_path.c_str(),
                printable_text(static_cast<char>(m_chain_id)).c_str());
  }
  log_debug("Length of the protein chain %s:%s is %d", printable_text(m_id_code).c_str(),
            printable_text(chain_character(m_chain_id)).c_str(), residue_count());
}

void ProteinChain::load_pocket(PdbFile* file, int32_t pocket_id) {
  if (file != nullptr) m_file = file;
  // A pocket_id of 0 keeps the earlier pocket, and the first pocket is the default.
  if (pocket_id != 0) {
    m_pocket_id = pocket_id;
  } else if (m_pocket_id == 0) {
    m_pocket_id = 1;
  }
  if (m_pocket_id < -1) {
    log_error("Can not find valid pocket in POC file %s!", m_file->m_path.c_str());
    end_run(1);
  }

  if (m_chain_id == 0) m_chain_id = m_file->nth_chain_id(1);
  if (m_chain_id < -1) {
    log_error("Can not find valid chain in POC file %s!", m_file->m_path.c_str());
    end_run(1);
  }

  std::strcpy(m_name, "POC");

  // Residue number -> sums of the coordinates, atom count and last atom.
  struct Residue {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int count = 0;
    const AtomRecord* last = nullptr;
  };
  // The map orders the output by ascending residue number, not by file order.
  std::map<int32_t, Residue> residues;
  const bool every_pocket = m_pocket_id == -1;
  const bool every_chain = m_chain_id == -1;
  for (const AtomRecord& atom : m_file->m_atoms) {
    if (!every_pocket && atom.m_pocket_id != m_pocket_id) continue;
    if (!every_chain && atom.m_chain_id != m_chain_id) continue;
    Residue& residue = residues[atom.m_residue_number];
    // The centroid copies every field except the coordinates from the residue's last atom.
    residue.last = &atom;
    residue.x += atom.m_x;
    residue.y += atom.m_y;
    residue.z += atom.m_z;
    residue.count += 1;
  }

  m_residues.clear();
  m_residues.reserve(residues.size());
  for (const auto& entry : residues) {
    const Residue& residue = entry.second;
    AtomRecord centroid = *residue.last;
    // Each entry holds at least one atom, so count is never 0; for example, x values 1.0 and 3.0
    // give 2.0.
    centroid.m_x = residue.x / residue.count;
    centroid.m_y = residue.y / residue.count;
    centroid.m_z = residue.z / residue.count;
    m_residues.push_back(centroid);
  }

  if (m_residues.empty()) {
    log_warning("Empty pocket chain! Pocket file: %s, Pocket ID: %d!", m_file->m_path.c_str(),
                m_pocket_id);
  }
}

void ProteinChain::load_all_chains(PdbFile* file) {
  // Because load is then given 0, it keeps -1 and takes atoms of every chain.
  m_chain_id = -1;
  load(file, 0);
}
