// The PDB and pocket readers: fixed columns, stop records, pieces of long
// lines, header fields and the n-th identifier queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "structure_fixtures.h"
#include "support/run_end.h"

using namespace structure_test;

namespace {

// One table row for the column test: a complete ATOM line plus the field values that both readers
// are expected to take from it. The name doubles as the gtest case name.
struct FieldCase {
  const char* name;
  std::string line;  // the whole line, its break included or not
  int serial;
  const char* atom_name;
  const char* residue_name;
  // Kept as unsigned char so that a chain byte above 0x7f, such as 0xff, compares as 255 and not
  // as a negative char.
  unsigned char chain;
  int residue_number;
  double x, y, z;
};

// gtest prints a failing parameter through this operator, so a failure shows the case name rather
// than a byte dump of the struct.
std::ostream& operator<<(std::ostream& out, const FieldCase& c) { return out << c.name; }

// Parameterised over FieldCase rows; each row is checked against both readers.
class AtomFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(AtomFields, TakesEachFieldFromItsColumns) {
  const FieldCase& c = GetParam();
  // Both readers must read columns 1-54 the same way, so every row runs once through each of them.
  for (bool pocket : {false, true}) {
    SCOPED_TRACE(pocket ? "pocket reader" : "PDB reader");
    const PdbFile file = pocket ? read_pocket_text(c.line) : read_pdb_text(c.line);
    // ASSERT rather than EXPECT, because the checks below index the first atom and would read past
    // an empty vector.
    ASSERT_EQ(file.m_atoms.size(), 1u);
    const AtomRecord& a = file.m_atoms[0];
    // The serial also covers hybrid-36. "A0000" is 100000. "a0001" is 100000 + 26·36^4 + 1 =
    // 43770017, because the small-letter range starts after all the capital-letter values. A
    // starred or blank serial on the first line gives the previous serial 0 plus 1, which is 1.
    EXPECT_EQ(a.m_serial, c.serial);
    EXPECT_STREQ(a.m_atom_name, c.atom_name);
    EXPECT_STREQ(a.m_residue_name, c.residue_name);
    EXPECT_EQ(a.m_chain_id, c.chain);
    EXPECT_EQ(a.m_residue_number, c.residue_number);
    // Coordinates are compared exactly, not within a tolerance. Each expected literal is the
    // double nearest its text, and the reader must produce that same value.
    EXPECT_EQ(a.m_x, c.x);
    EXPECT_EQ(a.m_y, c.y);
    EXPECT_EQ(a.m_z, c.z);
    // None of these lines has a pocket number after column 66, so the pocket reader also gives 0.
    EXPECT_EQ(a.m_pocket_id, 0);
  }
}

//                         1         2         3         4         5         6
//                123456789012345678901234567890123456789012345678901234567890
INSTANTIATE_TEST_SUITE_P(
    Lines, AtomFields,
    ::testing::Values(
        FieldCase{"plain", "ATOM     17  CA  GLY A  23      11.104   6.134  -6.504  1.00 12.00\n",
                  17, " CA ", "GLY", 'A', 23, 11.104, 6.134, -6.504},
        FieldCase{"full_width_y_after_blank_x",
                  "ATOM      1  CA  ALA A   1     -12.3451234.567-999.999\n", 1, " CA ", "ALA",
                  'A', 1, -12.345, 1234.567, -999.999},
        FieldCase{"alternate_location_and_insertion_code",
                  "ATOM    230  CA BSER B  52A     -1.500   2.250   3.125\n", 230, " CA ", "SER",
                  'B', 52, -1.5, 2.25, 3.125},
        FieldCase{"no_final_line_break", "ATOM      5  N   LYS C   7       1.000   2.000   3.000",
                  5, " N  ", "LYS", 'C', 7, 1.0, 2.0, 3.0},
        FieldCase{"exponent_and_no_decimal_point",
                  "ATOM      5  N   LYS C   7      1.5E+2      -4   +2.50\n", 5, " N  ", "LYS",
                  'C', 7, 150.0, -4.0, 2.5},
        // Column 22 is taken as the byte it is: one past 0x7f too.
        FieldCase{"chain_byte_0xff",
                  "ATOM     17  CA  GLY \xff  23      11.104   6.134  -6.504\n", 17, " CA ",
                  "GLY", 0xff, 23, 11.104, 6.134, -6.504},
        FieldCase{"blank_chain_and_negative_residue",
                  "ATOM     99  CA  MET    -3       0.000  -0.001   0.500\n", 99, " CA ", "MET",
                  ' ', -3, 0.0, -0.001, 0.5},
        FieldCase{"exactly_54_columns_and_crlf",
                  "ATOM      5  N   LYS C   7       1.000   2.000   3.000\r\n", 5, " N  ", "LYS",
                  'C', 7, 1.0, 2.0, 3.0},
        FieldCase{"numbers_with_blanks_on_both_sides",
                  "ATOM      5  N   LYS C  7        1.5    -2      3      \n", 5, " N  ", "LYS",
                  'C', 7, 1.5, -2.0, 3.0},
        // Serial numbers past 99999 in hybrid-36, with capitals and with
        // small letters; and one that is neither: the serial before plus 1.
        FieldCase{"hybrid_36_serial", "ATOM  A0000  CA  GLY A  23      11.104   6.134  -6.504\n",
                  100000, " CA ", "GLY", 'A', 23, 11.104, 6.134, -6.504},
        FieldCase{"hybrid_36_serial_in_small_letters",
                  "ATOM  a0001  CA  GLY A  23      11.104   6.134  -6.504\n", 43770017, " CA ",
                  "GLY", 'A', 23, 11.104, 6.134, -6.504},
        FieldCase{"starred_serial", "ATOM  *****  CA  GLY A  23      11.104   6.134  -6.504\n", 1,
                  " CA ", "GLY", 'A', 23, 11.104, 6.134, -6.504},
        FieldCase{"blank_serial", "ATOM         CA  GLY A  23      11.104   6.134  -6.504\n", 1,
                  " CA ", "GLY", 'A', 23, 11.104, 6.134, -6.504},
        // A decimal serial is read as the integer fields read it, whatever
        // follows its digits.
        FieldCase{"decimal_serial_with_a_letter", "ATOM    12a  CA  GLY A  23      11.104   6.134  -6.504\n",
                  12, " CA ", "GLY", 'A', 23, 11.104, 6.134, -6.504}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Many random coordinates written with three decimals are read back as the
// exact values that a full text-to-number conversion gives.
TEST(AtomFields, CoordinatesMatchAFullConversionOfTheirText) {
  // The fixed seed makes the 3000 lines the same on every run, so a failing value can be
  // reproduced.
  std::mt19937 random(7);
  // The upper bound keeps "%8.3f" at eight characters: "9999.999" and "-999.999" both fill exactly
  // the eight columns of a coordinate.
  std::uniform_real_distribution<double> value(-999.999, 9999.999);
  std::string text;
  std::vector<std::string> fields;
  for (int i = 0; i < 3000; ++i) {
    char x[16], y[16], z[16];
    std::snprintf(x, sizeof x, "%8.3f", value(random));
    // Dividing y by 10 and z by 100 moves those values into smaller ranges. Each is still printed
    // with three decimals, so rounding in the last digit is exercised at different magnitudes.
    std::snprintf(y, sizeof y, "%8.3f", value(random) / 10.0);
    std::snprintf(z, sizeof z, "%8.3f", -value(random) / 100.0);
    // The layout puts the residue at columns 23-26, then four blanks, then x, y and z at columns
    // 31-54. i % 9999 keeps the residue within four digits, and i + 1 (at most 3000) fits the five
    // serial columns.
    text += format("ATOM  %5d  CA  ALA A%4d    %s%s%s\n", i + 1, i % 9999, x, y, z);
    // The printed texts are kept so that each coordinate can be compared against strtod of the
    // exact same characters.
    fields.push_back(x);
    fields.push_back(y);
    fields.push_back(z);
  }
  const PdbFile file = read_pdb_text(text);
  ASSERT_EQ(file.m_atoms.size(), 3000u);
  for (size_t i = 0; i < file.m_atoms.size(); ++i) {
    const AtomRecord& a = file.m_atoms[i];
    // strtod serves as the reference for correct rounding. The streamed field text shows which
    // input failed, and ASSERT stops at the first mismatch instead of printing thousands of
    // failures.
    ASSERT_EQ(a.m_x, std::strtod(fields[3 * i].c_str(), nullptr)) << fields[3 * i];
    ASSERT_EQ(a.m_y, std::strtod(fields[3 * i + 1].c_str(), nullptr)) << fields[3 * i + 1];
    ASSERT_EQ(a.m_z, std::strtod(fields[3 * i + 2].c_str(), nullptr)) << fields[3 * i + 2];
  }
}

// ---- Alternate location and insertion code -------------------------------------

struct CodeCase {
  const char* name;
  std::string line;
  unsigned char alt_loc;         // column 17 as taken
  unsigned char insertion_code;  // column 27 as taken
  // The residue number the reader is expected to give. In every accepted case it is 52, because
  // the insertion code in column 27 is not part of the number.
  int residue_number;
  int pocket;                    // what the pocket reader gives
  bool refused;                  // the record ends before column 54: no atom at all
};

// Prints only the case name when gtest reports a failing CodeCase.
std::ostream& operator<<(std::ostream& out, const CodeCase& c) { return out << c.name; }

// Columns 17 and 27 are kept byte for byte, beside the fields that the
// alignment reads (residue 52A is residue 52); a line break byte in either
// column is a blank. A line that ends before either column, or holds its
// line break there, ends before column 54 and is refused whole, so it never
// gives an atom with a broken code.
class CodeColumns : public ::testing::TestWithParam<CodeCase> {};

// Refused rows expect the run to end with status 1 and a message. Accepted rows expect one atom
// whose other fields are unaffected by the code columns.
TEST_P(CodeColumns, KeepTheByteOrABlank) {
  const CodeCase& c = GetParam();
  for (bool pocket : {false, true}) {
    SCOPED_TRACE(pocket ? "pocket reader" : "PDB reader");
    // A refused line goes through a real file, so that the RunEnd thrown by the reader can be
    // caught here and its status and stderr checked.
    if (c.refused) {
      kirv_test::WorkDir dir;
      dir.write("in.pdb", c.line);
      PdbFile file;
      ::testing::internal::CaptureStderr();
      // -1 stays only if no RunEnd was thrown, so the status check also fails when the reader
      // accepts the line.
      int status = -1;
      try {
        if (pocket) {
          file.read_pocket_file(dir.file("in.pdb"));
        } else {
          file.read_pdb_file(dir.file("in.pdb"));
        }
      } catch (const RunEnd& end) {
        status = end.status;
      }
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find("the record ends before column 54!"), std::string::npos) << err;
      // A refused line yields no atom to inspect, so the field checks are skipped for this reader.
      continue;
    }
    const PdbFile file = pocket ? read_pocket_text(c.line) : read_pdb_text(c.line);
    ASSERT_EQ(file.m_atoms.size(), 1u);
    const AtomRecord& a = file.m_atoms[0];
    EXPECT_EQ(a.m_alt_loc, c.alt_loc);
    EXPECT_EQ(a.m_insertion_code, c.insertion_code);
    EXPECT_EQ(a.m_residue_number, c.residue_number);
    EXPECT_STREQ(a.m_atom_name, " CA ");
    EXPECT_STREQ(a.m_residue_name, "SER");
    EXPECT_EQ(a.m_chain_id, 'B');
    EXPECT_EQ(a.m_x, -1.5);
    // Only the pocket reader reads a pocket number; the PDB reader leaves it 0 even on a line that
    // has one.
    EXPECT_EQ(a.m_pocket_id, pocket ? c.pocket : 0);
  }
}

//                     1         2         3         4         5         6         7
//            1234567890123456789012345678901234567890123456789012345678901234567890
const char* const plain_codes =
             "ATOM    230  CA  SER B  52      -1.500   2.250   3.125";

// Indices 16 and 26 are columns 17 and 27, counted from 1. plain_codes is exactly 54 characters
// long, so the tail starts at column 55 (the default tail is a bare line break).
std::string codes_line(char alt_loc, char insertion_code, const std::string& tail = "\n") {
  std::string line = plain_codes;
  line[16] = alt_loc;
  line[26] = insertion_code;
  return line + tail;
}

// In the refused rows, substr(0, 16) ends the line at column 16 and substr(0, 26) at column 26,
// both before the z coordinate ends at column 54. In the pocket rows the tail puts occupancy at
// 55-60, temperature at 61-66 and the pocket number 7 in the columns after.
INSTANTIATE_TEST_SUITE_P(
    Lines, CodeColumns,
    ::testing::Values(
        CodeCase{"letters", codes_line('A', 'B'), 'A', 'B', 52, 0, false},
        CodeCase{"blanks", codes_line(' ', ' '), ' ', ' ', 52, 0, false},
        CodeCase{"alternate_location_only", codes_line('B', ' '), 'B', ' ', 52, 0, false},
        CodeCase{"insertion_code_only", codes_line(' ', 'A'), ' ', 'A', 52, 0, false},
        // Any other byte is kept as it is, as column 22 is.
        CodeCase{"digit_and_byte_0xff", codes_line('1', '\xff'), '1', 0xff, 52, 0, false},
        CodeCase{"crlf_line", codes_line('A', 'C', "\r\n"), 'A', 'C', 52, 0, false},
        CodeCase{"carriage_return_in_column_17", codes_line('\r', 'A'), ' ', 'A', 52, 0, false},
        CodeCase{"carriage_return_in_column_27", codes_line('A', '\r'), 'A', ' ', 52, 0, false},
        CodeCase{"pocket_line", codes_line('A', 'B', "  1.00  0.00   7\n"), 'A', 'B', 52, 7,
                 false},
        CodeCase{"pocket_line_with_carriage_returns", codes_line('\r', '\r', "  1.00  0.00   7\n"),
                 ' ', ' ', 52, 7, false},
        CodeCase{"ends_before_column_17", std::string(plain_codes).substr(0, 16), 0, 0, 0, 0,
                 true},
        CodeCase{"line_break_in_column_17", std::string(plain_codes).substr(0, 16) + "\n", 0, 0,
                 0, 0, true},
        CodeCase{"carriage_return_of_crlf_in_column_17",
                 std::string(plain_codes).substr(0, 16) + "\r\n", 0, 0, 0, 0, true},
        CodeCase{"ends_before_column_27", std::string(plain_codes).substr(0, 26), 0, 0, 0, 0,
                 true},
        CodeCase{"line_break_in_column_27", std::string(plain_codes).substr(0, 26) + "\n", 0, 0,
                 0, 0, true},
        CodeCase{"carriage_return_of_crlf_in_column_27",
                 std::string(plain_codes).substr(0, 26) + "\r\n", 0, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// The fields are taken in column order, and a residue number that is not
// one ends the taking: the insertion code after it keeps its blank, while
// the alternate location before it is taken. A wrong coordinate, after
// column 27, leaves the insertion code taken. The occupancy and the
// temperature factor are taken only from a record whose numbers are all
// right, so either wrong number leaves them blank.
TEST(CodeColumns, ATakingEndedByAWrongNumberKeepsTheLaterDefaults) {
  // Each case overwrites one field, starting at the 1-based column `first`, with text that is not
  // a number. The last member is the insertion code expected afterwards: a blank when the taking
  // stops at the residue number (columns 23-26), and 'B' when it stops at x (columns 31-38).
  const struct {
    const char* name;
    int first;
    std::string field;
    unsigned char insertion_code;
  } cases[] = {{"residue_number", 23, "  x1", ' '}, {"x_coordinate", 31, "   1.2.3", 'B'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line holds a real occupancy and temperature factor. Blank fields afterwards therefore
    // come from the refusal, not from a short line.
    std::string line = codes_line('A', 'B', "  0.50 12.25\n");
    // `first - 1` converts the 1-based column to a string index; replace keeps the line length
    // because the texts are the same size.
    line.replace(static_cast<size_t>(c.first - 1), c.field.size(), c.field);
    kirv_test::WorkDir dir;
    dir.write("in.pdb", line);
    PdbFile file;
    ::testing::internal::CaptureStderr();
    // The refusal ends the run, but the atom already begun stays in m_atoms, so its partly filled
    // fields can be inspected.
    EXPECT_THROW(file.read_pdb_file(dir.file("in.pdb")), RunEnd);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(file.m_atoms.size(), 1u);
    EXPECT_EQ(file.m_atoms[0].m_alt_loc, 'A');
    EXPECT_EQ(file.m_atoms[0].m_insertion_code, c.insertion_code);
    EXPECT_STREQ(file.m_atoms[0].m_occupancy, "      ");
    EXPECT_STREQ(file.m_atoms[0].m_temperature_factor, "      ");
  }
}

// ---- Occupancy and temperature factor as text -----------------------------------

struct NumberTextCase {
  const char* name;
  std::string tail;         // the line from column 55 on
  const char* occupancy;    // columns 55-60 as taken
  const char* temperature;  // columns 61-66 as taken
  int pocket;               // what the pocket reader gives
};

std::ostream& operator<<(std::ostream& out, const NumberTextCase& c) { return out << c.name; }

// Columns 55-66 are taken as the text they hold, for both readers: the
// bytes as read, each column that the line does not reach or that holds a
// line break byte a blank, so that each field is six characters. The
// pocket reader reads its pocket number after them as it did.
class NumberColumns : public ::testing::TestWithParam<NumberTextCase> {};

// Occupancy and temperature factor are compared as text: six characters each, blanks standing in
// for missing or line-break columns.
TEST_P(NumberColumns, AreKeptAsText) {
  const NumberTextCase& c = GetParam();
  for (bool pocket : {false, true}) {
    SCOPED_TRACE(pocket ? "pocket reader" : "PDB reader");
    // plain_codes ends at column 54, so the tail's first character sits in column 55.
    const std::string line = std::string(plain_codes) + c.tail;
    const PdbFile file = pocket ? read_pocket_text(line) : read_pdb_text(line);
    ASSERT_EQ(file.m_atoms.size(), 1u);
    const AtomRecord& a = file.m_atoms[0];
    EXPECT_STREQ(a.m_occupancy, c.occupancy);
    EXPECT_STREQ(a.m_temperature_factor, c.temperature);
    // The z coordinate ends at column 54, just before these columns, and must be read unchanged
    // whatever follows it.
    EXPECT_EQ(a.m_z, 3.125);
    EXPECT_EQ(a.m_pocket_id, pocket ? c.pocket : 0);
  }
}

// For example, "ends_at_column_58" puts " 0.5" in columns 55-58; columns 59-60 are past the end
// and become blanks, giving " 0.5  ". In "line_longer_than_one_read" the line is 54 + 12 + 60 =
// 126 characters, but columns 55-66 lie within the first 99 characters, so both fields are still
// taken.
INSTANTIATE_TEST_SUITE_P(
    Lines, NumberColumns,
    ::testing::Values(
        NumberTextCase{"full_columns", "  0.50 12.25\n", "  0.50", " 12.25", 0},
        NumberTextCase{"full_record_of_80_columns", "  0.50 12.25           C  \n", "  0.50",
                       " 12.25", 0},
        NumberTextCase{"ends_at_column_54", "", "      ", "      ", 0},
        NumberTextCase{"ends_at_column_54_then_line_break", "\n", "      ", "      ", 0},
        NumberTextCase{"ends_at_column_54_then_crlf", "\r\n", "      ", "      ", 0},
        NumberTextCase{"ends_at_column_58", " 0.5", " 0.5  ", "      ", 0},
        NumberTextCase{"line_break_inside_the_columns", "  0.50 12\n", "  0.50", " 12   ", 0},
        NumberTextCase{"crlf_line", "  0.50 12.25\r\n", "  0.50", " 12.25", 0},
        NumberTextCase{"crlf_inside_the_columns", "  0.50\r\n", "  0.50", "      ", 0},
        // A carriage return of its own ends the columns too: what follows
        // it is no part of the record for a reader that breaks lines there.
        NumberTextCase{"carriage_return_inside_the_columns", "  0.\r0 12.25\n", "  0.  ",
                       "      ", 0},
        NumberTextCase{"carriage_return_inside_the_temperature", "  0.50 1\r.25\n", "  0.50",
                       " 1    ", 0},
        // Any other text is kept as it is: the columns are only written back.
        NumberTextCase{"other_text_and_byte_0xff", "\xff" "1.00abc  ef\n",
                       "\xff" "1.00a", "bc  ef", 0},
        // Past the 99 characters that one read takes, the line is passed over.
        NumberTextCase{"line_longer_than_one_read", "  0.50 12.25" + std::string(60, 'x') + "\n",
                       "  0.50", " 12.25", 0},
        NumberTextCase{"pocket_line", "  0.50 12.25   7\n", "  0.50", " 12.25", 7}),
    [](const ::testing::TestParamInfo<NumberTextCase>& info) {
      // gtest builds the test name from the case name, so names must be unique and contain only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

// ---- Records and the reading frame -------------------------------------------

std::string ca(int serial, char chain, int residue) {
  // Builds a CA alanine line through the fixture helper; these tests depend only on its serial,
  // chain and residue.
  return atom_line(serial, " CA ", "ALA", chain, residue, serial, 0.0, 0.0);
}

// Serials are collected in read order, so comparing vectors checks both which atoms were kept and
// their order.
std::vector<int> serials(const PdbFile& file) {
  std::vector<int> result;
  for (const AtomRecord& a : file.m_atoms) result.push_back(a.m_serial);
  return result;
}

struct RecordCase {
  const char* name;
  std::string text;
  // Both expectation lists are per row, because the two readers differ on stop records.
  std::vector<int> pdb_serials;     // what the PDB reader keeps
  std::vector<int> pocket_serials;  // what the pocket reader keeps
};

std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

class ReaderRecords : public ::testing::TestWithParam<RecordCase> {};

// Each row checks both readers on the same text; their expected serial lists differ only where a
// stop record is involved.
TEST_P(ReaderRecords, KeepTheAtomLinesTheReaderReaches) {
  const RecordCase& c = GetParam();
  EXPECT_EQ(serials(read_pdb_text(c.text)), c.pdb_serials);
  EXPECT_EQ(serials(read_pocket_text(c.text)), c.pocket_serials);
}

// 6 + 93 = 99 characters: exactly one read. Text placed directly after it, without a line break,
// is the tail of that same line.
const std::string long_remark = "REMARK" + std::string(93, 'x');  // one read of 99 characters

// Replaces columns 7-11, the five serial columns, with the given text; the text must be five
// characters to keep the columns aligned.
std::string with_serial(std::string line, const std::string& serial) {
  return line.replace(6, 5, serial);
}

// In the END rows, only "END" padded to six columns ("END   " or the padded record) stops the PDB
// reader. In the long-line row, ca(7) and the first "END   " are tails of 99-character lines and
// are skipped, so only ca(8) is kept. In the hybrid-36 row, "A000Z" is 100000 + 35 = 100035 and
// "*****" continues at 100036.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderRecords,
    ::testing::Values(
        RecordCase{"two_models",
                   record("MODEL        1") + ca(1, 'A', 1) + ca(2, 'A', 2) + record("ENDMDL") +
                       record("MODEL        2") + ca(3, 'A', 1) + ca(4, 'A', 2) +
                       record("ENDMDL") + record("END"),
                   {1, 2},
                   {1, 2, 3, 4}},
        RecordCase{"end_padded_stops", ca(1, 'A', 1) + record("END") + ca(2, 'A', 2), {1}, {1, 2}},
        RecordCase{"end_with_three_blanks_stops", ca(1, 'A', 1) + "END   \n" + ca(2, 'A', 2),
                   {1},
                   {1, 2}},
        RecordCase{"bare_end_does_not_stop", ca(1, 'A', 1) + "END\n" + ca(2, 'A', 2), {1, 2},
                   {1, 2}},
        RecordCase{"end_with_two_blanks_does_not_stop", ca(1, 'A', 1) + "END  \n" + ca(2, 'A', 2),
                   {1, 2},
                   {1, 2}},
        RecordCase{"other_records_ignored",
                   record("HETATM    9  O   HOH A 101       1.000   1.000   1.000") +
                       ca(1, 'A', 1) + record("TER       2      ALA A   1") +
                       record("atom      3  CA  ALA A   2") + "ATOM\n" + ca(4, 'B', 1),
                   {1, 4},
                   {1, 4}},
        RecordCase{"last_line_without_break", ca(1, 'A', 1) + ca(2, 'A', 2).substr(0, 54), {1, 2},
                   {1, 2}},
        // The rest of a line longer than 99 characters is passed over, even
        // when it looks like a record.
        RecordCase{"long_line_tail_is_passed_over",
                   long_remark + ca(7, 'A', 1) + long_remark + "END   \n" + ca(8, 'A', 2),
                   {8},
                   {8}},
        RecordCase{"line_of_exactly_99_characters", long_remark + "\n" + ca(8, 'A', 2), {8}, {8}},
        RecordCase{"hybrid_36_serials_continue",
                   with_serial(ca(1, 'A', 1), "99999") + with_serial(ca(2, 'A', 2), "A0000") +
                       with_serial(ca(3, 'A', 3), "A000Z") + with_serial(ca(4, 'A', 4), "*****"),
                   {99999, 100000, 100035, 100036},
                   {99999, 100000, 100035, 100036}},

        RecordCase{"cut_atom_line_gives_one_atom",
                   std::string(ca(5, 'A', 1)).insert(66, std::string(40, ' ')) + ca(6, 'A', 2),
                   {5, 6},
                   {5, 6}},
        RecordCase{"empty_file", "", {}, {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// put writes text starting at a column. The classification goes at 11, the id code at 63, and the
// MASTER coordinate count in columns 51-55 ("  812" gives 812).
TEST(PdbHeader, TakesClassificationCodeAndCoordinateCount) {
  std::string header = "HEADER";
  put(header, 11, "ISOMERASE(INTRAMOLECULAR OXIDOREDUCTASE)");
  put(header, 51, "  17-MAR-92  ");
  put(header, 63, "1TIM");
  std::string master = "MASTER    ";
  put(master, 51, "  812");
  const PdbFile file = read_pdb_text(record(header) + record(master) + ca(1, 'A', 1));
  EXPECT_STREQ(file.m_id_code, "1TIM");
  EXPECT_STREQ(file.m_classification, "ISOMERASE(INTRAMOLECULAR OXIDOREDUCTASE)");
  EXPECT_EQ(file.m_coordinate_count, 812);
}

// The line ends at column 17, so the classification keeps its line break and nothing reaches
// column 63 for the id code.
TEST(PdbHeader, ShortHeaderKeepsItsLineEndAndLeavesTheCodeEmpty) {
  const PdbFile file = read_pdb_text("HEADER    GLOBIN\n" + ca(1, 'A', 1));
  EXPECT_STREQ(file.m_id_code, "");
  EXPECT_STREQ(file.m_classification, "GLOBIN\n");
}

// The second HEADER stops at column 61, so it replaces the classification but leaves the first id
// code. A later MASTER with blank count columns leaves the earlier count of 12.
TEST(PdbHeader, LaterHeaderOverwritesWhatItReaches) {
  std::string blank_master = "MASTER    ";
  put(blank_master, 51, "     ");
  const PdbFile file = read_pdb_text(
      kirv_test::pdb_header("1ABC", "FIRST CLASS") +
      "HEADER    SECOND" + std::string(34, ' ') + "  01-JAN-00\n" +
      record("MASTER" + std::string(44, ' ') + "   12") + blank_master + "\n");
  EXPECT_STREQ(file.m_id_code, "1ABC");
  EXPECT_EQ(std::string(file.m_classification), "SECOND" + std::string(34, ' '));
  EXPECT_EQ(file.m_coordinate_count, 12);
}

// The input holds HEADER and MASTER records, yet the pocket reader leaves all three header fields
// at their empty values and still reads the atom.
TEST(PdbHeader, PocketReaderFillsNoHeaderField) {
  const PdbFile file = read_pocket_text(kirv_test::pdb_header("1ABC") +
                                        record("MASTER" + std::string(44, ' ') + "   12") +
                                        pocket_line(1, " CA ", "ALA", 'A', 1, 0, 0, 0, 2));
  EXPECT_STREQ(file.m_id_code, "");
  EXPECT_STREQ(file.m_classification, "");
  EXPECT_EQ(file.m_coordinate_count, 0);
  ASSERT_EQ(file.m_atoms.size(), 1u);
  // The last argument of pocket_line is the pocket number the reader must return.
  EXPECT_EQ(file.m_atoms[0].m_pocket_id, 2);
}

struct PocketCase {
  const char* name;
  std::string tail;  // the line from column 55 on
  int pocket;
};

std::ostream& operator<<(std::ostream& out, const PocketCase& c) { return out << c.name; }

class PocketColumn : public ::testing::TestWithParam<PocketCase> {};

// The head is a complete 54-column ATOM line. Each tail varies only what follows, so the pocket
// number is the only thing under test besides z.
TEST_P(PocketColumn, GivesThePocketNumber) {
  const PocketCase& c = GetParam();
  const std::string head = "ATOM     12  CB  LEU A  40      10.000  20.000  30.000";
  const PdbFile file = read_pocket_text(head + c.tail);
  ASSERT_EQ(file.m_atoms.size(), 1u);
  EXPECT_EQ(file.m_atoms[0].m_pocket_id, c.pocket);
  EXPECT_EQ(file.m_atoms[0].m_z, 30.0);
}

// "100.00" fills columns 61-66, so "   3" follows directly. In
// "blanks_skipped_then_four_characters", the blanks after column 66 are skipped and only four
// characters are read, so "123456" gives 1234. A blank temperature field gives 0 even though a 5
// comes later in the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, PocketColumn,
    ::testing::Values(PocketCase{"right_aligned", "  1.00 10.00   3\n", 3},
                      PocketCase{"temperature_fills_its_columns", "  1.00100.00   3\n", 3},
                      PocketCase{"occupancy_and_temperature_full", "100.00999.99  14\n", 14},
                      PocketCase{"blanks_skipped_then_four_characters", "  1.00  0.00     123456\n",
                                 1234},
                      PocketCase{"negative", "  1.00  0.00  -7\n", -7},
                      PocketCase{"ends_after_column_54", "\n", 0},
                      PocketCase{"ends_after_temperature", "  1.00  0.00\n", 0},
                      PocketCase{"blank_temperature", "  1.00        5\n", 0},
                      PocketCase{"no_number", "  1.00  0.00   x\n", 0}),
    [](const ::testing::TestParamInfo<PocketCase>& info) { return std::string(info.param.name); });

// ---- Construction and repeated reads -----------------------------------------

TEST(PdbFileObject, StartsEmptyWithItsPath) {
  // A default-constructed object has no header data and no atoms; its path is the fixed text
  // checked here.
  const PdbFile unnamed;
  EXPECT_EQ(unnamed.m_path, "unkown");
  EXPECT_STREQ(unnamed.m_id_code, "");
  EXPECT_STREQ(unnamed.m_classification, "");
  EXPECT_EQ(unnamed.m_coordinate_count, 0);
  EXPECT_TRUE(unnamed.m_atoms.empty());
  EXPECT_EQ(PdbFile("x.pdb").m_path, "x.pdb");
}

// An empty path makes the read use the stored path. Each read discards the atoms and header fields
// of the previous read, and clear() empties the atoms but keeps the path.
TEST(PdbFileObject, EachReadStartsAfreshAndAnEmptyPathKeepsTheStoredOne) {
  kirv_test::WorkDir dir;
  dir.write("a.pdb", kirv_test::pdb_header("1AAA") + ca(1, 'A', 1) + ca(2, 'A', 2));
  dir.write("b.pdb", ca(3, 'B', 1));
  PdbFile file(dir.file("a.pdb").c_str());
  // No path is given, so the read falls back to the path passed to the constructor.
  file.read_pdb_file("");
  EXPECT_EQ(serials(file), (std::vector<int>{1, 2}));
  EXPECT_EQ(file.m_path, dir.file("a.pdb"));
  file.read_pdb_file(dir.file("b.pdb"));
  EXPECT_EQ(serials(file), (std::vector<int>{3}));
  // b.pdb has no HEADER, so an empty id code shows that the "1AAA" from a.pdb was discarded.
  EXPECT_STREQ(file.m_id_code, "");
  EXPECT_EQ(file.m_path, dir.file("b.pdb"));
  file.clear();
  EXPECT_TRUE(file.m_atoms.empty());
  EXPECT_EQ(file.m_path, dir.file("b.pdb"));
}

TEST(PdbFileObject, DebugLinesNameTheFileAndItsHeader) {
  // At debug level 5, each read writes a line naming the file to stderr; the PDB reader also
  // writes its header fields.
  DebugLevel level(5);
  kirv_test::WorkDir dir;
  std::string header = "HEADER    GLOBIN";
  put(header, 63, "1MBA");
  dir.write("a.pdb", record(header) +
                         record("MASTER" + std::string(44, ' ') + "    2") + ca(1, 'A', 1));
  dir.write("a.poc", pocket_line(1, " CA ", "ALA", 'A', 1, 0, 0, 0, 1));
  PdbFile file;
  ::testing::internal::CaptureStderr();
  file.read_pdb_file(dir.file("a.pdb"));
  file.read_pocket_file(dir.file("a.poc"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The exact text is checked, including the classification padded to 40 columns and the
  // coordinate count taken from MASTER.
  EXPECT_EQ(err, "Read PDB file: " + dir.file("a.pdb") +
                     "\n\tDatabase Code: 1MBA\n\tClassification: GLOBIN" + std::string(34, ' ') +
                     "\n\tNumber of Coordinate Records: 2\nRead Pocket file: " +
                     dir.file("a.poc") + "\n");
}

// The readers run inside death tests, so ending the run becomes a process exit; each is checked
// for exit code 1 and its exact stderr.
TEST(PdbFileObject, MissingFileEndsTheRun) {
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                PdbFile file;
                file.read_pdb_file("/nonexistent/no.pdb");
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not open the file: /nonexistent/no\\.pdb\n\n$");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                PdbFile file;
                file.read_pocket_file("/nonexistent/no.poc");
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not open the file: /nonexistent/no\\.poc\n\n$");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                // With the debug level at 0, the same failure still exits with code 1 but writes
                // nothing to stderr.
                set_debug_level(0);
                PdbFile file;
                file.read_pdb_file("/nonexistent/no.pdb");
              }),
              ::testing::ExitedWithCode(1), "^$");
}

// ---- Records that are refused ------------------------------------------------

// What a reader writes when it ends the run on text (the run must end, with
// status 1); the file's path shows as PATH.
std::string refusal(const std::string& text, bool pocket) {
  kirv_test::WorkDir dir;
  dir.write("in.pdb", text);
  const std::string path = dir.file("in.pdb");
  PdbFile file;
  // -1 stays only if no RunEnd was thrown, which makes the status check fail for accepted text.
  int status = -1;
  ::testing::internal::CaptureStderr();
  try {
    if (pocket) {
      file.read_pocket_file(path);
    } else {
      file.read_pdb_file(path);
    }
  } catch (const RunEnd& end) {
    status = end.status;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // Every occurrence of the temporary path is replaced with PATH, so the expected messages do not
  // depend on where the work folder lies.
  for (size_t at; (at = err.find(path)) != std::string::npos;) err.replace(at, path.size(), "PATH");
  return err;
}

// Keeps the first `columns` characters and adds a line break, giving a record that ends early.
std::string cut(const std::string& line, size_t columns) { return line.substr(0, columns) + "\n"; }

// `first` is a 1-based column; the text overwrites the same number of characters, so the line
// length is unchanged.
std::string put_at(std::string line, int first, const std::string& text) {
  return line.replace(static_cast<size_t>(first - 1), text.size(), text);
}

// An ATOM record whose residue number or coordinates hold no number, or
// that ends before its z coordinate, is refused by both readers with the
// line it stands on; so is a file holding a NUL byte, at the first one.
TEST(RefusedRecords, NameTheFileAndTheLine) {
  const std::string good = ca(1, 'A', 1);
  const std::string header = record("HEADER    TEST") + record("REMARK   1");
  const std::string at_line_3 = "ERROR: Invalid ATOM record in file PATH, line 3: ";
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"x_not_a_number", header + put_at(good, 31, "   1.2.3"),
       at_line_3 + "the x coordinate in columns 31-38, \"   1.2.3\", is not a finite number!\n"},
      {"y_nan", header + put_at(good, 39, "     nan"),
       at_line_3 + "the y coordinate in columns 39-46, \"     nan\", is not a finite number!\n"},
      {"z_with_trailing_letter", header + put_at(good, 47, "    1e3x"),
       at_line_3 + "the z coordinate in columns 47-54, \"    1e3x\", is not a finite number!\n"},
      {"z_blank", header + put_at(good, 47, "        "),
       at_line_3 + "the z coordinate in columns 47-54, \"        \", is not a finite number!\n"},
      {"x_infinite", header + put_at(good, 31, "   1e999"),
       at_line_3 + "the x coordinate in columns 31-38, \"   1e999\", is not a finite number!\n"},
      {"x_with_a_blank_inside", header + put_at(good, 31, "  1. 5  "),
       at_line_3 + "the x coordinate in columns 31-38, \"  1. 5  \", is not a finite number!\n"},
      {"residue_number_x1", header + put_at(good, 23, "  x1"),
       at_line_3 + "the residue number in columns 23-26, \"  x1\", is not an integer!\n"},
      {"residue_number_with_a_letter_after", header + put_at(good, 23, " 12x"),
       at_line_3 + "the residue number in columns 23-26, \" 12x\", is not an integer!\n"},
      {"residue_number_blank", header + put_at(good, 23, "    "),
       at_line_3 + "the residue number in columns 23-26, \"    \", is not an integer!\n"},
      {"ends_in_the_z_coordinate", header + cut(good, 53),
       at_line_3 + "the record ends before column 54!\n"},
      {"ends_in_the_z_coordinate_before_crlf", header + good.substr(0, 53) + "\r\n",
       at_line_3 + "the record ends before column 54!\n"},
      {"record_name_alone", header + "ATOM  \n", at_line_3 + "the record ends before column 54!\n"},
      {"record_name_alone_as_last_line", header + "ATOM  ",
       at_line_3 + "the record ends before column 54!\n"},
      // A long line counts as one.
      {"after_a_long_line", long_remark + std::string(300, 'y') + "\n" + good + cut(good, 40),
       "ERROR: Invalid ATOM record in file PATH, line 3: the record ends before column 54!\n"},
      {"nul_byte_in_a_remark", header + std::string("REMARK \0 2\n", 11) + good,
       "ERROR: Can not read the file PATH: line 3 holds a NUL byte, it is not a text file!\n"},
      {"nul_byte_in_an_atom_record", header + good.substr(0, 60) + std::string(1, '\0') + "\n",
       "ERROR: Can not read the file PATH: line 3 holds a NUL byte, it is not a text file!\n"},
      {"nul_byte_in_the_tail_of_a_long_line",
       good + long_remark + std::string(50, 'z') + std::string(1, '\0') + "\n",
       "ERROR: Can not read the file PATH: line 2 holds a NUL byte, it is not a text file!\n"},
      {"nul_byte_alone_on_the_last_line", good + std::string(1, '\0'),
       "ERROR: Can not read the file PATH: line 2 holds a NUL byte, it is not a text file!\n"},
  };
  // Both readers must refuse with the same message, for atom records and for NUL bytes alike.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.text, false), c.error);
    EXPECT_EQ(refusal(c.text, true), c.error);
  }
}

// The PDB reader stops at its stop record: what follows, a NUL byte or a
// broken record, is never read. The pocket reader reads on and refuses it.
TEST(RefusedRecords, OnlyWhatIsReadCounts) {
  const std::string after_end = ca(1, 'A', 1) + record("END") + "ATOM  garbage\n" +
                                std::string(5000, 'x') + std::string(1, '\0');
  EXPECT_EQ(serials(read_pdb_text(after_end)), (std::vector<int>{1}));
  EXPECT_EQ(refusal(after_end, true),
            "ERROR: Invalid ATOM record in file PATH, line 3: the record ends before column 54!\n");
}

TEST(RefusedRecords, FolderIsNoInputFile) {
  kirv_test::WorkDir dir;
  // Writing a file inside dir.pdb creates dir.pdb as a folder, which is then given to the readers
  // as an input path.
  dir.write("dir.pdb/x", "");
  for (bool pocket : {false, true}) {
    const std::string path = dir.file("dir.pdb");
    // The pattern uses .* for the temporary folder part of the path, since only the folder name is
    // fixed.
    EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                  PdbFile file;
                  if (pocket) {
                    file.read_pocket_file(path);
                  } else {
                    file.read_pdb_file(path);
                  }
                }),
                ::testing::ExitedWithCode(1),
                "^ERROR: Can not read the file .*/dir\\.pdb: it is a folder!\n$");
  }
}

// ---- n-th identifier ----------------------------------------------------------

TEST(NthIdentifier, CountsDistinctValuesInAtomOrder) {
  // Atoms are added directly, without reading, so only the chain and pocket fields are set.
  PdbFile file;
  const char chains[] = {'A', 'A', 'B', 'A', 'B'};
  const int pockets[] = {4, 4, 2, 4, 9};
  for (int i = 0; i < 5; ++i) {
    AtomRecord a;
    a.m_chain_id = chains[i];
    a.m_pocket_id = pockets[i];
    file.m_atoms.push_back(a);
  }
  struct {
    int n;
    int chain;
    int pocket;
  } const cases[] = {{0, 'A', 4}, {1, 'A', 4}, {2, 'B', 2}, {3, -2, 9}, {4, -2, -2}, {-1, -2, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(file.nth_chain_id(static_cast<unsigned>(c.n)), c.chain);
    EXPECT_EQ(file.nth_pocket_id(c.n), c.pocket);
  }
  const PdbFile empty;
  // With no atoms, every n gives -2.
  EXPECT_EQ(empty.nth_chain_id(1), -2);
  EXPECT_EQ(empty.nth_pocket_id(0), -2);
}

// Every byte of column 22 is a chain of its own, given as its value: 0xff
// is 255, never the -1 of "every chain", and 0x80 is no "no such chain".
TEST(NthIdentifier, EveryByteCountsAsAChainOfItsOwn) {
  // The distinct chains in atom order are ' ', 'a', 0xff, 0x80 and 0x01; the repeated ' ' and 0xff
  // are counted once. The sixth is past the end and gives -2.
  const PdbFile file = read_pdb_text(ca(1, ' ', 1) + ca(2, 'a', 1) + ca(3, ' ', 2) +
                                     ca(4, '\xff', 1) + ca(5, '\x80', 1) + ca(6, '\xff', 2) +
                                     ca(7, '\x01', 1));
  const int expected[] = {' ', 'a', 0xff, 0x80, 0x01, -2};
  for (unsigned n = 1; n <= 6; ++n) {
    EXPECT_EQ(file.nth_chain_id(n), expected[n - 1]) << n;
  }
}

}  // namespace
