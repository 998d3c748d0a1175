#include "structure/pdb_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "util/line_reader.h"
#include "util/log.h"
#include "util/run_end.h"
#include "util/text.h"

namespace {

// One line as read: its characters (the line break included, when the read
// reached it) and their count. Columns are counted from 1.
struct Line {
  const char* text;
  int length;
};

// Copies columns [first, last] into out as characters, blanks kept. When the
// line ends inside the field the characters up to its end are taken. Returns
// false, leaving out unchanged, when the line ends before the field.
bool take_chars(const Line& line, int first, int last, char* out) {
  const int begin = first - 1;
  if (begin >= line.length) return false;
  int end = last;
  if (end > line.length) end = line.length;
  const int count = end - begin;
  std::memcpy(out, line.text + begin, static_cast<size_t>(count));
  out[count] = '\0';
  return true;
}

// One character column; false when the line ends before it.
bool take_char(const Line& line, int column, unsigned char* out) {
  if (column - 1 >= line.length) return false;
  *out = static_cast<unsigned char>(line.text[column - 1]);
  return true;
}

// One code column, such as the alternate location or the insertion code:
// the byte as read; a blank when the line ends before the column, or holds a
// line break byte there ('\n', or the '\r' of a CRLF line or any other), so
// that the record written back stays one line for every reader.
unsigned char code_at(const Line& line, int column) {
  if (column - 1 >= line.length) return ' ';
  const char c = line.text[column - 1];
  if (c == '\n' || c == '\r') return ' ';
  return static_cast<unsigned char>(c);
}

// The occupancy (columns 55-60) and the temperature factor (61-66) as
// text: the bytes as read, up to the line's end or its first line break
// byte from column 55 on ('\n', or the '\r' of a CRLF line or of its own),
// then blanks. Six characters each, so that the record written back keeps
// its columns.
void take_number_columns(const Line& line, char (&occupancy)[7], char (&temperature)[7]) {
  char text[12];
  bool ended = false;
  for (int i = 0; i < 12; ++i) {
    const int at = 54 + i;
    if (at >= line.length || line.text[at] == '\n' || line.text[at] == '\r') ended = true;
    text[i] = ended ? ' ' : line.text[at];
  }
  std::memcpy(occupancy, text, 6);
  occupancy[6] = '\0';
  std::memcpy(temperature, text + 6, 6);
  temperature[6] = '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Integer of the characters [begin, end) of the line: leading blanks
// skipped, then an optional sign and decimal digits. False when no digit
// follows. stop, when given, receives the end of the number.
bool parse_int(const char* begin, const char* end, int32_t* out, const char** stop = nullptr) {
  const char* p = begin;
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p >= end || !is_digit(*p)) return false;
  int64_t value = 0;
  while (p < end && is_digit(*p)) {
    if (value < 100000000000) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  *out = static_cast<int32_t>(value);
  if (stop != nullptr) *stop = p;
  return true;
}

bool take_int(const Line& line, int first, int last, int32_t* out) {
  const int begin = first - 1;
  if (begin >= line.length) return false;
  const int end = last < line.length ? last : line.length;
  return parse_int(line.text + begin, line.text + end, out);
}

// Real number of the characters [begin, end): leading blanks skipped, then
// an optional sign, digits with an optional decimal point and an optional
// exponent. False when the mantissa holds no digit. stop, when given,
// receives the end of the number.
bool parse_real(const char* begin, const char* end, double* out, const char** stop = nullptr) {
  static const double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = begin;
  while (p < end && *p == ' ') ++p;
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int64_t mantissa = 0;
  int digits = 0;
  int fraction_digits = 0;
  while (p < end && is_digit(*p)) {
    if (digits < 18) mantissa = mantissa * 10 + (*p - '0');
    ++digits;
    ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_digit(*p)) {
      if (digits < 18) mantissa = mantissa * 10 + (*p - '0');
      ++digits;
      ++fraction_digits;
      ++p;
    }
  }
  if (digits == 0) return false;
  bool exponent = false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && is_digit(*q)) {
      exponent = true;
      while (q < end && is_digit(*q)) ++q;
      p = q;
    }
  }
  if (stop != nullptr) *stop = p;
  if (!exponent && digits <= 15 && fraction_digits <= 15) {
    // Both operands are exact, so the one division rounds correctly: the
    // same value as a full conversion of the text.
    double value = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
    *out = negative ? -value : value;
    return true;
  }
  char text[128];
  size_t count = static_cast<size_t>(p - start);
  if (count >= sizeof text) count = sizeof text - 1;
  std::memcpy(text, start, count);
  text[count] = '\0';
  *out = std::strtod(text, nullptr);
  return true;
}

bool take_real(const Line& line, int first, int last, double* out) {
  const int begin = first - 1;
  if (begin >= line.length) return false;
  const int end = last < line.length ? last : line.length;
  return parse_real(line.text + begin, line.text + end, out);
}

bool names_record(const Line& line, const char* name) {
  return line.length >= 6 && std::memcmp(line.text, name, 6) == 0;
}

// The serial number, columns 7-11: a decimal number as the integer fields
// read it; else a hybrid-36 number (the form that files of more than 99999
// atoms use); else, as for "*****", the serial of the record before plus 1.
int32_t serial_of(const Line& line, int32_t previous) {
  int32_t serial = 0;
  if (take_int(line, 7, 11, &serial)) return serial;
  if (line.length >= 11 && decode_hybrid36(line.text + 6, &serial)) return serial;
  return previous < INT32_MAX ? previous + 1 : previous;
}

bool only_blanks(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  return p == end;
}

// A number field of an ATOM record holds, blanks at either end aside, one
// number and nothing else.
bool take_whole_int(const Line& line, int first, int last, int32_t* out) {
  const char* stop = nullptr;
  return parse_int(line.text + first - 1, line.text + last, out, &stop) &&
         only_blanks(stop, line.text + last);
}

bool take_whole_real(const Line& line, int first, int last, double* out) {
  const char* stop = nullptr;
  return parse_real(line.text + first - 1, line.text + last, out, &stop) &&
         only_blanks(stop, line.text + last) && std::isfinite(*out);
}

// The fields of an ATOM record. Every record reaches column 54 and holds a
// residue number and three finite coordinates; one that does not is refused
// with the file and its line.
void take_atom_fields(const Line& line, const std::string& path, long line_number,
                      int32_t previous_serial, AtomRecord* atom) {
  int text_length = line.length;
  if (text_length > 0 && line.text[text_length - 1] == '\n') {
    --text_length;
    if (text_length > 0 && line.text[text_length - 1] == '\r') --text_length;
  }
  if (text_length < 54) {
    log_error("Invalid ATOM record in file %s, line %ld: the record ends before column 54!",
              path.c_str(), line_number);
    end_run(1);
  }
  atom->m_serial = serial_of(line, previous_serial);
  take_chars(line, 13, 16, atom->m_atom_name);
  atom->m_alt_loc = code_at(line, 17);
  take_chars(line, 18, 20, atom->m_residue_name);
  take_char(line, 22, &atom->m_chain_id);
  // The fields in column order: the first number that is wrong ends the
  // taking, and the fields after it keep their defaults (the insertion code,
  // after the residue number, included).
  const char* wrong = nullptr;
  int first = 0;
  if (!take_whole_int(line, 23, 26, &atom->m_residue_number)) {
    wrong = "residue number";
    first = 23;
  } else {
    atom->m_insertion_code = code_at(line, 27);
    if (!take_whole_real(line, 31, 38, &atom->m_x)) {
      wrong = "x coordinate";
      first = 31;
    } else if (!take_whole_real(line, 39, 46, &atom->m_y)) {
      wrong = "y coordinate";
      first = 39;
    } else if (!take_whole_real(line, 47, 54, &atom->m_z)) {
      wrong = "z coordinate";
      first = 47;
    }
  }
  if (wrong == nullptr) {
    // The record is valid: the columns that are only written back.
    take_number_columns(line, atom->m_occupancy, atom->m_temperature_factor);
    return;
  }
  const int last = first == 23 ? 26 : first + 7;
  const std::string field =
      printable_text(std::string(line.text + first - 1, static_cast<size_t>(last - first + 1)));
  log_error("Invalid ATOM record in file %s, line %ld: the %s in columns %d-%d, \"%s\", is not %s!",
            path.c_str(), line_number, wrong, first, last, field.c_str(),
            first == 23 ? "an integer" : "a finite number");
  end_run(1);
}

}  // namespace

PdbFile::PdbFile(const char* path) : m_path(path != nullptr ? path : "unkown") { clear(); }

void PdbFile::clear() {
  m_id_code[0] = '\0';
  m_classification[0] = '\0';
  m_coordinate_count = 0;
  m_atoms.clear();
}

void PdbFile::read_pdb_file(const std::string& path) {
  if (!path.empty()) m_path = path;
  TextFile input;
  open_input_file(input, m_path);
  clear();
  log_debug("Read PDB file: %s", m_path.c_str());

  char buffer[100];
  int length = 0;
  TextFile::Read read;
  while ((read = input.read_line(buffer, &length)) == TextFile::Read::line) {
    const Line line{buffer, length};
    if (line.length < 6) continue;
    if (names_record(line, "ATOM  ")) {
      const int32_t previous = m_atoms.empty() ? 0 : m_atoms.back().m_serial;
      m_atoms.emplace_back();
      take_atom_fields(line, m_path, input.line_number(), previous, &m_atoms.back());
    } else if (names_record(line, "HEADER")) {
      take_chars(line, 11, 50, m_classification) && take_chars(line, 63, 66, m_id_code);
    } else if (names_record(line, "MASTER")) {
      take_int(line, 51, 55, &m_coordinate_count);
    } else if (names_record(line, "ENDMDL") || names_record(line, "END   ")) {
      break;
    }
  }
  if (read == TextFile::Read::nul) refuse_nul_byte(input, m_path);
  input.close();

  log_debug("\tDatabase Code: %s", printable_text(m_id_code).c_str());
  log_debug("\tClassification: %s", printable_text(m_classification).c_str());
  log_debug("\tNumber of Coordinate Records: %d", m_coordinate_count);
}

void PdbFile::read_pocket_file(const std::string& path) {
  if (!path.empty()) m_path = path;
  TextFile input;
  open_input_file(input, m_path);
  clear();
  log_debug("Read Pocket file: %s", m_path.c_str());

  char buffer[100];
  int length = 0;
  TextFile::Read read;
  while ((read = input.read_line(buffer, &length)) == TextFile::Read::line) {
    const Line line{buffer, length};
    if (!names_record(line, "ATOM  ")) continue;
    const int32_t previous = m_atoms.empty() ? 0 : m_atoms.back().m_serial;
    m_atoms.emplace_back();
    AtomRecord& atom = m_atoms.back();
    take_atom_fields(line, m_path, input.line_number(), previous, &atom);
    double occupancy = 0.0;
    double temperature = 0.0;
    if (!take_real(line, 55, 60, &occupancy) || !take_real(line, 61, 66, &temperature) ||
        line.length <= 66) {
      continue;
    }
    // The pocket number: blanks skipped wherever they end, then at most four
    // characters of sign and digits.
    const char* p = line.text + 66;
    const char* end = line.text + line.length;
    while (p < end && *p == ' ') ++p;
    const char* limit = p + 4 < end ? p + 4 : end;
    parse_int(p, limit, &atom.m_pocket_id);
  }
  if (read == TextFile::Read::nul) refuse_nul_byte(input, m_path);
  input.close();
}

int PdbFile::nth_chain_id(unsigned n) const {
  bool seen[256] = {};
  unsigned count = 0;
  for (const AtomRecord& atom : m_atoms) {
    const unsigned char key = atom.m_chain_id;
    if (seen[key]) continue;
    seen[key] = true;
    ++count;
    if (count >= n) return atom.m_chain_id;
  }
  return -2;
}

int32_t PdbFile::nth_pocket_id(int32_t n) const {
  std::unordered_set<int32_t> seen;
  const unsigned wanted = static_cast<unsigned>(n);
  for (const AtomRecord& atom : m_atoms) {
    if (!seen.insert(atom.m_pocket_id).second) continue;
    if (static_cast<unsigned>(seen.size()) >= wanted) return atom.m_pocket_id;
  }
  return -2;
}
