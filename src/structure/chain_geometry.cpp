#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "structure/protein_chain.h"
#include "util/log.h"
#include "util/output_file.h"
#include "util/run_end.h"

CoordinateRows::CoordinateRows(int n)
    : m_count(n > 0 ? n : 0),
      m_block(new double[3 * static_cast<size_t>(m_count)]),
      m_rows(new double*[static_cast<size_t>(m_count)]) {
  for (int i = 0; i < m_count; ++i) m_rows[i] = m_block.get() + 3 * static_cast<size_t>(i);
}

CoordinateRows ProteinChain::coordinates() const {
  const int n = residue_count();
  CoordinateRows rows(n);
  for (int i = 0; i < n; ++i) {
    const AtomRecord& residue = m_residues[static_cast<size_t>(i)];
    double* row = rows[i];
    row[0] = residue.m_x;
    row[1] = residue.m_y;
    row[2] = residue.m_z;
  }
  return rows;
}

CoordinateRows ProteinChain::transformed_coordinates(const double* t, const double* R) const {
  const int n = residue_count();
  CoordinateRows rows(n);
  for (int i = 0; i < n; ++i) {
    const AtomRecord& residue = m_residues[static_cast<size_t>(i)];
    const double x = residue.m_x;
    const double y = residue.m_y;
    const double z = residue.m_z;
    double* row = rows[i];
    for (int c = 0; c < 3; ++c) {
      row[c] = t[c];
      row[c] = row[c] + R[3 * c] * x;
      row[c] = row[c] + R[3 * c + 1] * y;
      row[c] = row[c] + R[3 * c + 2] * z;
    }
  }
  return rows;
}

double ProteinChain::rmsd(const ProteinChain& other, const double* t, const double* R,
                          const ResidueMap& map) const {
  const CoordinateRows moved = transformed_coordinates(t, R);
  const int n = residue_count();
  const int other_count = other.residue_count();
  double sum = 0.0;
  int pairs = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t j = map[static_cast<size_t>(i)];
    if (j < 0 || j >= other_count) continue;
    const AtomRecord& fixed = other.m_residues[static_cast<size_t>(j)];
    const double dx = moved[i][0] - fixed.m_x;
    const double dy = moved[i][1] - fixed.m_y;
    const double dz = moved[i][2] - fixed.m_z;
    sum += (dx * dx + dy * dy) + dz * dz;
    pairs += 1;
  }
  if (pairs == 0) return 0.0;
  return std::sqrt(sum / pairs);
}

namespace {

// A serial number as its five columns hold it: in decimal, as "%d" writes
// it, up to 99999; past that in hybrid-36 as far as five columns reach, and
// past that ("zzzzz") as "*****", so that the columns stay where they are
// and the file reads back.
void serial_text(int32_t value, char (&text)[12]) {
  if (value >= hybrid36_first) {
    if (value > hybrid36_last) {
      std::memcpy(text, "*****", 6);
      return;
    }
    char code[6];
    encode_hybrid36(value, code);
    std::memcpy(text, code, sizeof code);
    return;
  }
  std::snprintf(text, sizeof text, "%d", value);
}

// A coordinate as its eight columns hold it ("%8.3f"); false, with text
// left undefined, for a value that needs more (below -999.9995 or from
// 9999.9995 on) or is no number at all: written wider, it would move the
// fields after it, and the record would not read back.
bool coordinate_text(double value, char (&text)[32]) {
  if (!std::isfinite(value)) return false;
  return std::snprintf(text, sizeof text, "%8.3f", value) == 8;
}

}  // namespace

std::optional<WideCoordinate> ProteinChain::write_pdb_atoms(FILE* stream, int32_t model,
                                                            const double* t,
                                                            const double* R) const {
  if (model > 0) std::fprintf(stream, "MODEL     %4d%66c\n", model, ' ');
  const CoordinateRows rows =
      (t != nullptr && R != nullptr) ? transformed_coordinates(t, R) : coordinates();
  const int n = residue_count();
  for (int i = 0; i < n; ++i) {
    const AtomRecord& residue = m_residues[static_cast<size_t>(i)];
    char xyz[3][32];
    for (int c = 0; c < 3; ++c) {
      if (!coordinate_text(rows[i][c], xyz[c])) {
        return WideCoordinate{static_cast<char>('x' + c), rows[i][c]};
      }
    }
    char serial[12];
    serial_text(residue.m_serial, serial);
    // The alternate location in column 17 and the insertion code in column
    // 27, as read: residues 52 and 52A, and the locations A and B of an
    // atom, stay apart for every reader of the result. The occupancy and
    // the temperature factor in columns 55-66, as read: the occupancy is
    // what a reader chooses between the locations by. Columns 67-80 stay
    // blank.
    std::fprintf(stream, "ATOM  %5s %4s%c%3s %c%4d%c   %s%s%s%6s%6s%14c\n", serial,
                 residue.m_atom_name, residue.m_alt_loc, residue.m_residue_name,
                 residue.m_chain_id, residue.m_residue_number, residue.m_insertion_code,
                 xyz[0], xyz[1], xyz[2], residue.m_occupancy, residue.m_temperature_factor,
                 ' ');
    const bool run_ends =
        i == n - 1 || m_residues[static_cast<size_t>(i) + 1].m_chain_id != residue.m_chain_id;
    if (run_ends) {
      serial_text(residue.m_serial + 1, serial);
      std::fprintf(stream, "TER   %5s      %3s %c%4d%c%53c\n", serial, residue.m_residue_name,
                   residue.m_chain_id, residue.m_residue_number, residue.m_insertion_code, ' ');
    }
  }
  if (model > 0) std::fprintf(stream, "ENDMDL%74c\n", ' ');
  return std::nullopt;
}

std::optional<WideCoordinate> ProteinChain::write_pdb_model(FILE* stream, int32_t model,
                                                            bool all_atoms, const double* t,
                                                            const double* R) const {
  if (m_pocket_id != 0 || !all_atoms) return write_pdb_atoms(stream, model, t, R);
  // Every atom of the chain, whatever range was aligned. The identifier is
  // stored as it is and not passed through the loader's conversion again, so
  // a lower-case identifier taken from the file selects the same atoms.
  ProteinChain full;
  full.set_ca_only(false);
  full.m_chain_id = m_chain_id;
  full.load(m_file, 0);
  return full.write_pdb_atoms(stream, model, t, R);
}

void ProteinChain::write_result_model(const OutputFile& output, int32_t model, const double* t,
                                      const double* R) const {
  const std::optional<WideCoordinate> wide = write_pdb_model(output.stream(), model, true, t, R);
  if (wide) refuse_wide_coordinate(output.path(), *wide);
}

namespace {

// A coordinate as "%8.3f" would write it, without the blanks in front: the
// refused text itself (9999.9995 as 10000.000, the nine characters that do
// not fit), and inf, -inf or nan for no number.
std::string refused_coordinate_text(double value) {
  const int length = std::snprintf(nullptr, 0, "%8.3f", value);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%8.3f", value);
  text.resize(static_cast<size_t>(length));
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace

void ProteinChain::refuse_wide_coordinate(const std::string& path,
                                          const WideCoordinate& wide) const {
  log_error(
      "Can not write the PDB file %s: the %c coordinate %s of an atom of %s does not fit in the "
      "8 columns of its field!",
      path.c_str(), wide.axis, refused_coordinate_text(wide.value).c_str(), m_spec.c_str());
  end_run(1);
}

void ProteinChain::write_coordinates(const std::string& path) const {
  OutputFile output(path);
  FILE* stream = output.stream();
  std::fprintf(stream, "%d\n", residue_count());
  for (const AtomRecord& residue : m_residues) {
    std::fprintf(stream, "%8.3f %8.3f %8.3f\n", residue.m_x, residue.m_y, residue.m_z);
  }
  output.finish();
}

void ProteinChain::write_sequence(FILE* stream) const {
  for (const AtomRecord& residue : m_residues) {
    std::fputc(residue_letter(residue.m_residue_name), stream);
  }
}

bool is_ca(const AtomRecord& record) { return std::strcmp(record.m_atom_name, " CA ") == 0; }

bool same_residue_name(const AtomRecord& a, const AtomRecord& b) {
  return std::strcmp(a.m_residue_name, b.m_residue_name) == 0;
}

bool same_atom_name(const AtomRecord& a, const AtomRecord& b) {
  return std::strcmp(a.m_atom_name, b.m_atom_name) == 0;
}

char residue_letter(const char* name) {
  static const struct {
    const char* code;
    char letter;
  } table[] = {{"ALA", 'A'}, {"ASX", 'B'}, {"CYS", 'C'}, {"ASP", 'D'}, {"GLU", 'E'},
               {"PHE", 'F'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LYS", 'K'},
               {"LEU", 'L'}, {"MET", 'M'}, {"ASN", 'N'}, {"PRO", 'P'}, {"GLN", 'Q'},
               {"ARG", 'R'}, {"SER", 'S'}, {"THR", 'T'}, {"VAL", 'V'}, {"TRP", 'W'},
               {"TYR", 'Y'}, {"GLX", 'Z'}};
  for (const auto& entry : table) {
    if (std::strncmp(name, entry.code, 3) == 0) return entry.letter;
  }
  return '-';
}
