// Points of a chain, plain and moved, the RMSD under a residue map, and the
// PDB and coordinate-file writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include "structure_fixtures.h"
#include "support/run_end.h"

using namespace structure_test;

namespace {

const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double zero[3] = {0, 0, 0};

// Builds a chain by assigning the records straight into m_residues, with no file, chain identifier
// or residue range involved, so each record given is one residue of the chain in the given order.
ProteinChain chain_of(const std::vector<AtomRecord>& records) {
  ProteinChain chain;
  chain.m_residues = records;
  return chain;
}

// The coordinates are exact binary fractions (0.25, 100.125), so rotations with entries 0 and ±1
// move them without rounding and the tests can compare with EXPECT_EQ; GLX gives the 'Z' that the
// sequence test expects.
ProteinChain three_residues() {
  return chain_of({make_record(1, " CA ", "ALA", 'A', 1, 1.0, 2.0, 3.0),
                   make_record(2, " CA ", "TRP", 'A', 2, -4.5, 0.25, 10.0),
                   make_record(3, " CA ", "GLX", 'A', 3, 100.125, -7.0, 0.0)});
}

// ---- Rows ------------------------------------------------------------------------

TEST(ChainRows, OneBlockWithARowPointerPerResidue) {
  // The rows are consecutive x, y, z triples in one block: row i starts 3 * i doubles after row 0,
  // and rows() hands out the table of those row pointers.
  CoordinateRows rows(4);
  ASSERT_EQ(rows.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i], rows[0] + 3 * i);
  EXPECT_EQ(rows.rows()[3], rows[3]);
  // A default-constructed set of rows has no residues at all.
  const CoordinateRows empty;
  EXPECT_EQ(empty.size(), 0);
}

TEST(ChainRows, PlainRowsAreTheLoadedCoordinatesAndIdentityKeepsThem) {
  const ProteinChain chain = three_residues();
  const CoordinateRows plain = chain.coordinates();
  // With the identity and a zero translation every term is either x, y or z times 1 or a product
  // with 0, so the moved values must be bit-equal to the plain ones.
  const CoordinateRows moved = chain.transformed_coordinates(zero, identity);
  ASSERT_EQ(plain.size(), 3);
  ASSERT_EQ(moved.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const AtomRecord& r = chain.m_residues[static_cast<size_t>(i)];
    EXPECT_EQ(plain[i][0], r.m_x);
    EXPECT_EQ(plain[i][1], r.m_y);
    EXPECT_EQ(plain[i][2], r.m_z);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(moved[i][c], plain[i][c]);
  }
}

TEST(ChainRows, KnownRotationAndTranslation) {
  // A quarter turn about z, then a shift: (x, y, z) -> (-y + 1, x - 2, z + 3).
  const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  // The rotation is read row by row: row 0 (0, -1, 0) gives -y, row 1 (1, 0, 0) gives x, so a
  // moved coordinate i is t[i] + R[3i]x + R[3i+1]y + R[3i+2]z.
  const double t[3] = {1, -2, 3};
  const CoordinateRows moved = three_residues().transformed_coordinates(t, R);
  // Residue 2 at (-4.5, 0.25, 10) goes to (-0.25 + 1, -4.5 - 2, 10 + 3) = (0.75, -6.5, 13);
  // residue 3 at (100.125, -7, 0) goes to (7 + 1, 100.125 - 2, 0 + 3) = (8, 98.125, 3).
  const double expected[3][3] = {{-1.0, -1.0, 6.0}, {0.75, -6.5, 13.0}, {8.0, 98.125, 3.0}};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(moved[i][c], expected[i][c]) << i << "," << c;
  }
}

TEST(ChainRows, TermsAreAddedToTheTranslationOneByOne) {
  // 1e16 + 1 rounds back to 1e16; adding both unit terms at once would not.
  const ProteinChain chain = chain_of({make_record(1, " CA ", "ALA", 'A', 1, 1.0, 1.0, -2.0)});
  const double t[3] = {1e16, 0.0, 0.0};
  // Row 0 is (1, 1, 0) against the point (1, 1, -2): x is ((1e16 + 1) + 1) + 0, each unit lost to
  // rounding; adding the two unit terms first would give 1e16 + 2, which a double holds exactly.
  const double R[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(chain.transformed_coordinates(t, R)[0][0], 1e16);
  // ((0 + 1e16) + 1) + (-1e16) is 0, not the 1 of another grouping.
  const double t2[3] = {0.0, 0.0, 0.0};
  // Row 1 weights (1e16, 1, 0) on the point (1, 1, 0): after the 1e16 term, the unit term rounds
  // away and y stays exactly 1e16.
  const double R2[9] = {0, 0, 0, 1e16, 1, 0, 0, 0, 0};
  const ProteinChain other = chain_of({make_record(1, " CA ", "ALA", 'A', 1, 1.0, 1.0, 0.0)});
  const double R3[9] = {0, 0, 0, 0, 0, 0, 1e16, 1, -1e16};
  const ProteinChain third = chain_of({make_record(1, " CA ", "ALA", 'A', 1, 1.0, 1.0, 1.0)});
  EXPECT_EQ(other.transformed_coordinates(t2, R2)[0][1], 1e16);
  EXPECT_EQ(third.transformed_coordinates(t2, R3)[0][2], 0.0);
}

// ---- RMSD --------------------------------------------------------------------------

TEST(ChainRmsd, CountsOnlyMapEntriesThatNameAResidue) {
  // Three residues to be moved against two fixed ones, so a map entry of 2 or more names no fixed
  // residue; the map is indexed by moved residue and holds a fixed index, negative meaning
  // unaligned.
  const ProteinChain moved = chain_of({make_record(1, " CA ", "ALA", 'A', 1, 0.0, 0.0, 0.0),
                                       make_record(2, " CA ", "ALA", 'A', 2, 5.0, 0.0, 0.0),
                                       make_record(3, " CA ", "ALA", 'A', 3, 0.0, 9.0, 0.0)});
  const ProteinChain fixed = chain_of({make_record(1, " CA ", "ALA", 'B', 1, 0.0, 0.0, 2.0),
                                       make_record(2, " CA ", "ALA", 'B', 2, 5.0, 3.0, 4.0)});
  // Worked numbers: moved 0 at the origin is 2 from fixed 0 at (0, 0, 2); moved 1 at (5, 0, 0) is
  // 5 from fixed 1 at (5, 3, 4) (9 + 16) and √29 from fixed 0 (25 + 4); the mean of the squared
  // distances is taken over the counted pairs only.
  const struct {
    const char* name;
    ResidueMap map;
    double rmsd;
  } cases[] = {
      {"all_unaligned", {-1, -2, -1}, 0.0},
      {"one_pair_at_two", {0, -1, -1}, 2.0},
      {"entry_equal_to_count_skipped", {0, -1, 2}, 2.0},
      {"two_pairs", {0, 1, -1}, std::sqrt((4.0 + 25.0) / 2.0)},
      {"same_fixed_residue_twice", {0, 0, -1}, std::sqrt((4.0 + 29.0) / 2.0)},
  };
  for (const auto& c : cases) {
    // The zero translation and identity rotation leave the moved chain where it was, so only the
    // map decides the distances.
    EXPECT_DOUBLE_EQ(moved.rmsd(fixed, zero, identity, c.map), c.rmsd) << c.name;
  }
}

// The fixed chain holds R·moved + t in reversed order, so only the map {2, 1, 0} pairs each
// residue with its own image.
TEST(ChainRmsd, KnownSuperpositionGivesZero) {
  // fixed = R moved + t for a rotation of 30 degrees about x.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double R[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  const double t[3] = {3.0, -1.0, 0.5};
  const ProteinChain moved = three_residues();
  ProteinChain fixed = moved;
  const CoordinateRows rows = moved.transformed_coordinates(t, R);
  for (int i = 0; i < 3; ++i) {
    AtomRecord& r = fixed.m_residues[static_cast<size_t>(2 - i)];  // reversed order
    r.m_x = rows[i][0];
    r.m_y = rows[i][1];
    r.m_z = rows[i][2];
  }
  // EXPECT_EQ, not a tolerance: the rmsd must move each residue to values bit-equal to what
  // transformed_coordinates gave, so every difference is exactly zero.
  EXPECT_EQ(moved.rmsd(fixed, t, R, {2, 1, 0}), 0.0);
  // The wrong pairing, or the right pairing without the transform, must both show a clear
  // distance.
  EXPECT_GT(moved.rmsd(fixed, t, R, {0, 1, 2}), 1.0);
  EXPECT_GT(moved.rmsd(fixed, zero, identity, {2, 1, 0}), 1.0);
}

// ---- PDB records ---------------------------------------------------------------------

// The fields of a written ATOM or TER line, read back by column.
struct Columns {
  std::string record, atom_name, residue_name;
  int serial = 0, residue_number = 0;
  char chain = 0;
  double x = 0, y = 0, z = 0;
};

// Cuts a line at the fixed PDB columns (0-based offsets): serial 6-10, atom name 12-15, residue
// name 17-19, chain 21, residue number 22-25, and for ATOM lines x, y and z in eight columns each
// from 30; a line shorter than 26 characters would make substr throw.
Columns columns_of(const std::string& line) {
  Columns c;
  c.record = line.substr(0, 6);
  c.serial = std::atoi(line.substr(6, 5).c_str());
  c.atom_name = line.substr(12, 4);
  c.residue_name = line.substr(17, 3);
  c.chain = line[21];
  c.residue_number = std::atoi(line.substr(22, 4).c_str());
  if (c.record == "ATOM  ") {
    c.x = std::atof(line.substr(30, 8).c_str());
    c.y = std::atof(line.substr(38, 8).c_str());
    c.z = std::atof(line.substr(46, 8).c_str());
  }
  return c;
}

// The first six columns of each line, the record name padded with blanks, such as "TER   ".
std::vector<std::string> record_names(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : lines_of(text)) names.push_back(line.substr(0, 6));
  return names;
}

TEST(PdbRecords, EveryLineIsEightyColumnsWithFieldsInPlace) {
  const ProteinChain chain =
      chain_of({make_record(1233, " CA ", "GLY", 'A', 7, 1.5, -22.25, 333.125),
                make_record(1234, " OXT", "LYS", 'A', 8, -999.999, 9999.999, 0.0)});
  // Model 3 gives the MODEL and ENDMDL lines around the records; the null translation and rotation
  // leave coordinates as loaded.
  const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 3, nullptr, nullptr); });
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
  EXPECT_EQ(lines[0], "MODEL        3" + std::string(66, ' '));
  EXPECT_EQ(lines[1].substr(0, 54), "ATOM   1233  CA  GLY A   7       1.500 -22.250 333.125");
  // -999.999 and 9999.999 each fill all eight columns of "%8.3f", so the fields abut with no blank
  // and y still reads back exactly from columns 38-45.
  EXPECT_EQ(lines[2].substr(0, 54), "ATOM   1234  OXT LYS A   8    -999.9999999.999   0.000");
  // The TER serial is the last ATOM serial plus one (1234 + 1), and it repeats that record's
  // residue name, chain and number.
  EXPECT_EQ(lines[3].substr(0, 26), "TER    1235      LYS A   8");
  EXPECT_EQ(lines[4], "ENDMDL" + std::string(74, ' '));
  EXPECT_EQ(lines[1].substr(54), std::string(26, ' '));
  EXPECT_EQ(lines[3].substr(26), std::string(54, ' '));
  const Columns c = columns_of(lines[2]);
  EXPECT_EQ(c.serial, 1234);
  EXPECT_EQ(c.atom_name, " OXT");
  EXPECT_EQ(c.y, 9999.999);
}

// Every ATOM record writes the alternate location and the insertion code of
// its record in columns 17 and 27, and the TER record the insertion code of
// the residue it ends: residues 10 and 10A, and the locations A and B of an
// atom, read back apart.
TEST(PdbRecords, CodesAreWrittenInColumns17And27) {
  // Two records of residue 10 without and with insertion code 'A', two alternate locations of
  // residue 20, and a chain B record whose insertion code is the byte 0xff, above the ASCII range.
  const struct {
    char chain;
    int residue;
    unsigned char alt_loc, insertion_code;
  } rows[] = {{'A', 10, ' ', ' '}, {'A', 10, ' ', 'A'}, {'A', 20, 'A', ' '},
              {'A', 20, 'B', 'Z'}, {'B', 5, '1', 0xff}};
  std::vector<AtomRecord> records;
  for (const auto& row : rows) {
    AtomRecord r = make_record(static_cast<int>(records.size()) + 1, " CB ", "LYS", row.chain,
                               row.residue, 1.0, 2.0, 3.0);
    r.m_alt_loc = row.alt_loc;
    r.m_insertion_code = row.insertion_code;
    records.push_back(r);
  }
  const ProteinChain chain = chain_of(records);
  const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 1, nullptr, nullptr); });
  const std::vector<std::string> lines = lines_of(text);
  // The change from chain A to chain B after the fourth record is what brings the first TER.
  ASSERT_EQ(lines.size(), 9u);  // MODEL, four ATOM, TER, one ATOM, TER, ENDMDL
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
  // Offset 16 (column 17) is blank and offset 26 (column 27) holds the insertion code 'A' right
  // after the residue number.
  EXPECT_EQ(lines[2].substr(0, 54), "ATOM      2  CB  LYS A  10A      1.000   2.000   3.000");
  EXPECT_EQ(lines[4].substr(0, 54), "ATOM      4  CB BLYS A  20Z      1.000   2.000   3.000");
  EXPECT_EQ(lines[5], "TER       5      LYS A  20Z" + std::string(53, ' '));
  EXPECT_EQ(lines[6].substr(0, 27), "ATOM      5  CB 1LYS B   5\xff");
  EXPECT_EQ(lines[7], "TER       6      LYS B   5\xff" + std::string(53, ' '));

  // Reading the written text back must give the same codes, so 10 and 10A stay two residues and
  // locations A and B two atoms.
  const PdbFile file = read_pdb_text(text);
  ASSERT_EQ(file.m_atoms.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(file.m_atoms[i].m_alt_loc, records[i].m_alt_loc) << i;
    EXPECT_EQ(file.m_atoms[i].m_insertion_code, records[i].m_insertion_code) << i;
    EXPECT_EQ(file.m_atoms[i].m_residue_number, records[i].m_residue_number) << i;
    EXPECT_EQ(file.m_atoms[i].m_chain_id, records[i].m_chain_id) << i;
  }
}

// Every ATOM record writes the occupancy and temperature-factor text of its
// record in columns 55-60 and 61-66, as it is (blanks, a number cut short,
// any byte), and leaves columns 67-80 blank; the program's reader takes the
// same text back. A record that was made, not read, writes blanks there.
TEST(PdbRecords, OccupancyAndTemperatureAreWrittenInColumns55To66) {
  const struct {
    const char* occupancy;
    const char* temperature;
  } rows[] = {{"  0.50", " 12.25"}, {"      ", "      "}, {" 1.0  ", "      "},
              {"100.00", "999.99"}, {"\xff" "x.y  ", "-1.5  "}};
  std::vector<AtomRecord> records;
  for (const auto& row : rows) {
    AtomRecord r = make_record(static_cast<int>(records.size()) + 1, " CB ", "LYS", 'A', 10,
                               1.0, 2.0, 3.0);
    std::memcpy(r.m_occupancy, row.occupancy, 7);
    std::memcpy(r.m_temperature_factor, row.temperature, 7);
    records.push_back(r);
  }
  // Made with no occupancy or temperature text: its columns 55-66 are expected blank.
  records.push_back(make_record(9, " CA ", "GLY", 'A', 11, 1.0, 2.0, 3.0));
  const ProteinChain chain = chain_of(records);
  const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 1, nullptr, nullptr); });
  const std::vector<std::string> lines = lines_of(text);
  // Six ATOM records in one chain: MODEL, six ATOM lines, one TER and ENDMDL, nine lines.
  ASSERT_EQ(lines.size(), records.size() + 3);  // MODEL, the ATOM records, TER, ENDMDL
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& line = lines[i + 1];
    ASSERT_EQ(line.size(), 80u) << "[" << line << "]";
    EXPECT_EQ(line.substr(30, 24), "   1.000   2.000   3.000");
    const std::string expected =
        i < std::size(rows) ? std::string(rows[i].occupancy) + rows[i].temperature
                            : std::string(12, ' ');
    EXPECT_EQ(line.substr(54, 12), expected) << i;
    EXPECT_EQ(line.substr(66), std::string(14, ' ')) << i;
  }

  const PdbFile file = read_pdb_text(text);
  ASSERT_EQ(file.m_atoms.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_STREQ(file.m_atoms[i].m_occupancy, records[i].m_occupancy) << i;
    EXPECT_STREQ(file.m_atoms[i].m_temperature_factor, records[i].m_temperature_factor) << i;
  }
}

// Serial numbers past 99999 come from hybrid-36 files and are written in
// hybrid-36 again: five columns, and the file reads back to the same
// numbers. Decimal serials are written as "%5d" writes them; the TER line
// after 99999 is past them, and hybrid-36 too.
// Past "zzzzz" no five columns hold the number: "*****", which reads back
// as the serial before plus 1.
TEST(PdbRecords, SerialsPastFiveDigitsAreWrittenInHybrid36) {
  // With hybrid-36, 100000 is the first value written as "A0000" and 100035 is 35 past it,
  // "A000Z"; 43770015 is the last upper-case value "ZZZZZ", 43770016 the first lower-case "a0000",
  // 87440031 the last, "zzzzz", and 87440032 has no five-column form.
  const std::vector<int> serials = {99999,    100000,   100035, 43770015, 43770016,
                                    87440031, 87440032, -9999,  7};
  std::vector<AtomRecord> records;
  for (size_t i = 0; i < serials.size(); ++i) {
    // Each record gets its own chain identifier, so every ATOM line is followed by a TER line.
    records.push_back(make_record(serials[i], " CA ", "ALA", static_cast<char>('A' + i),
                                  static_cast<int>(i) + 1, 1.0, 2.0, 3.0));
  }
  const ProteinChain chain = chain_of(records);
  const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 0, nullptr, nullptr); });
  std::vector<std::string> fields;
  for (const std::string& line : lines_of(text)) {
    // the record name and the serial, as wide as it is written
    std::string::size_type end = line.find_first_not_of(' ', 6);
    end = line.find(' ', end);
    fields.push_back(line.substr(0, end));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{
                        "ATOM  99999", "TER   A0000", "ATOM  A0000", "TER   A0001", "ATOM  A000Z",
                        "TER   A0010", "ATOM  ZZZZZ", "TER   a0000", "ATOM  a0000", "TER   a0001",
                        "ATOM  zzzzz", "TER   *****", "ATOM  *****", "TER   *****", "ATOM  -9999",
                        "TER   -9998", "ATOM      7", "TER       8"}));
  // Model 0 writes no MODEL or ENDMDL line, so every line here is an ATOM or TER record of 80
  // columns.
  for (const std::string& line : lines_of(text)) EXPECT_EQ(line.size(), 80u) << line;
  const PdbFile file = read_pdb_text(text);
  ASSERT_EQ(file.m_atoms.size(), serials.size());
  for (size_t i = 0; i < serials.size(); ++i) EXPECT_EQ(file.m_atoms[i].m_serial, serials[i]);
}

// A coordinate is written when "%8.3f" holds it in eight columns; the
// writer stops at the first one that it does not (or that is no number)
// and says which.
TEST(PdbRecords, CoordinatesThatTheirColumnsCannotHoldAreGivenBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, y, z;
    // Worked cases: 9999.9994 rounds to "9999.999", eight columns, but 9999.9996 rounds to
    // "10000.000" and -999.9996 to "-1000.000", nine; -0.0004 keeps its sign as "-0.000", and
    // 1e-300 prints as "0.000".
    const char* written;  // columns 31-54, or null: given back
    char axis;
  } cases[] = {
      {9999.9994, -999.9994, 0.0, "9999.999-999.999   0.000", 0},
      {-0.0004, 1e-300, -0.0, "  -0.000   0.000  -0.000", 0},
      {9999.9996, 0.0, 0.0, nullptr, 'x'},
      {0.0, -999.9996, 0.0, nullptr, 'y'},
      {0.0, 0.0, 1e300, nullptr, 'z'},
      {0.0, nan, 0.0, nullptr, 'y'},
      {-inf, 0.0, 0.0, nullptr, 'x'},
  };
  for (const auto& c : cases) {
    const ProteinChain chain = chain_of({make_record(1, " CA ", "ALA", 'A', 1, c.x, c.y, c.z)});
    std::optional<WideCoordinate> wide;
    // The returned value is empty when every coordinate was written and otherwise names the axis
    // that did not fit.
    const std::string text =
        written([&](FILE* f) { wide = chain.write_pdb_atoms(f, 1, nullptr, nullptr); });
    if (c.written != nullptr) {
      EXPECT_FALSE(wide.has_value()) << c.written;
      // The MODEL line is 80 columns plus a newline, so the ATOM line starts at offset 81 and its
      // coordinates at 81 + 30.
      EXPECT_EQ(text.substr(81 + 30, 24), c.written);
    } else {
      ASSERT_TRUE(wide.has_value()) << c.x << " " << c.y << " " << c.z;
      EXPECT_EQ(wide->axis, c.axis);
      // A coordinate that does not fit leaves no ATOM line in the output.
      EXPECT_EQ(text.find("ATOM"), std::string::npos);
    }
  }
}

TEST(PdbRecords, TerEndsEachRunOfOneChainIdentifier) {
  const struct {
    const char* chains;
    std::vector<std::string> records;
  } cases[] = {
      {"A", {"ATOM  ", "TER   "}},
      {"AAB", {"ATOM  ", "ATOM  ", "TER   ", "ATOM  ", "TER   "}},
      {"ABA", {"ATOM  ", "TER   ", "ATOM  ", "TER   ", "ATOM  ", "TER   "}},
      {"  B", {"ATOM  ", "ATOM  ", "TER   ", "ATOM  ", "TER   "}},
  };
  for (const auto& c : cases) {
    std::vector<AtomRecord> records;
    for (int i = 0; c.chains[i] != '\0'; ++i) {
      records.push_back(make_record(10 * (i + 1), " CA ", "ALA", c.chains[i], i + 1, 0, 0, 0));
    }
    const ProteinChain chain = chain_of(records);
    const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 0, nullptr, nullptr); });
    EXPECT_EQ(record_names(text), c.records) << c.chains;
    for (const std::string& line : lines_of(text)) {
      if (line.substr(0, 6) != "TER   ") continue;
      const Columns ter = columns_of(line);
      // Serials are 10, 20, 30, so a TER must carry one of 11, 21, 31 together with that record's
      // chain and residue number.
      bool found = false;  // the serial follows the run's last record
      for (const AtomRecord& r : records) {
        found = found || (ter.serial == r.m_serial + 1 && ter.chain == r.m_chain_id &&
                          ter.residue_number == r.m_residue_number);
      }
      EXPECT_TRUE(found) << line;
    }
  }
}

TEST(PdbRecords, MovedOnlyWhenBothPartsOfTheTransformAreGiven) {
  const ProteinChain chain = three_residues();
  const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  const double t[3] = {1, -2, 3};
  const CoordinateRows moved = chain.transformed_coordinates(t, R);
  const struct {
    const char* name;
    const double* t;
    const double* R;
    // Coordinates are moved only when both t and R are non-null; the other three cases must write
    // the loaded coordinates.
    bool moved;
  } cases[] = {{"both", t, R, true},
               {"translation_only", t, nullptr, false},
               {"rotation_only", nullptr, R, false},
               {"none", nullptr, nullptr, false}};
  for (const auto& c : cases) {
    const std::string text = written([&](FILE* f) { chain.write_pdb_atoms(f, 0, c.t, c.R); });
    const std::vector<std::string> lines = lines_of(text);
    // Model 0 again: no MODEL or ENDMDL lines.
    ASSERT_EQ(lines.size(), 4u) << c.name;  // three ATOM lines and one TER
    for (int i = 0; i < 3; ++i) {
      const Columns a = columns_of(lines[static_cast<size_t>(i)]);
      const AtomRecord& r = chain.m_residues[static_cast<size_t>(i)];
      // 5e-4 is half the last printed digit of "%8.3f", the most its rounding can move a value.
      EXPECT_NEAR(a.x, c.moved ? moved[i][0] : r.m_x, 5e-4) << c.name;
      EXPECT_NEAR(a.y, c.moved ? moved[i][1] : r.m_y, 5e-4) << c.name;
      EXPECT_NEAR(a.z, c.moved ? moved[i][2] : r.m_z, 5e-4) << c.name;
    }
  }
}

// ---- All-atom models -----------------------------------------------------------------

// Chain A (residues 1..4, N/CA/C each, CA of residue 3 in two locations),
// chain B (residues 1..2).
std::string two_chain_file(char a = 'A', char b = 'B') {
  // Serials in order: chain A residue r has N, CA, C at 3r - 2 .. 3r, except that residue 3 has CA
  // locations A and B at 8 and 9, so residue 4 runs 11-13; chain B holds 14-16, and the water is
  // serial 99.
  std::string text = kirv_test::pdb_header("2ABC");
  int serial = 1;
  for (int r = 1; r <= 4; ++r) {
    text += atom_line(serial++, " N  ", "SER", a, r, r, 1, 0);
    if (r == 3) {
      text += record(format("ATOM  %5d  CA ASER %c   3    %8.3f%8.3f%8.3f", serial++, a, 3.0,
                            0.0, 0.0));
      text += record(format("ATOM  %5d  CA BSER %c   3    %8.3f%8.3f%8.3f", serial++, a, 3.1,
                            0.0, 0.0));
    } else {
      text += atom_line(serial++, " CA ", "SER", a, r, r, 0, 0);
    }
    text += atom_line(serial++, " C  ", "SER", a, r, r, -1, 0);
  }
  text += atom_line(serial++, " CA ", "GLY", b, 1, 9, 9, 9);
  text += atom_line(serial++, " O  ", "GLY", b, 1, 9, 9, 8);
  text += atom_line(serial++, " CA ", "GLY", b, 2, 8, 8, 8);
  text += record("HETATM   99  O   HOH A 101       0.000   0.000   0.000");
  return text;
}

// Serials of the ATOM lines only; MODEL, TER and ENDMDL lines are skipped.
std::vector<int> written_serials(const std::string& text) {
  std::vector<int> serials;
  for (const std::string& line : lines_of(text)) {
    if (line.substr(0, 6) == "ATOM  ") serials.push_back(columns_of(line).serial);
  }
  return serials;
}

struct ModelCase {
  const char* name;
  char file_a;        // chain identifier of the first chain in the file
  int given;          // passed to set_chain_id (0: the file's first chain)
  // Bounds of the residue range handed to set_residue_range; 0 and 0 in the whole-chain cases.
  int first, last;
  bool all_atoms;
  std::vector<int> serials;
};

std::ostream& operator<<(std::ostream& out, const ModelCase& c) { return out << c.name; }

class PdbModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(PdbModels, HoldEveryAtomOfTheChainWhateverRangeWasAligned) {
  const ModelCase& c = GetParam();
  PdbFile file = read_pdb_text(two_chain_file(c.file_a));
  ProteinChain chain;
  // The identifier is passed as an int: a character, 0 for the file's first chain, or -1, which
  // the every_chain case shows takes all chains.
  chain.set_chain_id(c.given);
  chain.set_residue_range(c.first, c.last);
  chain.load(&file, 0);
  ASSERT_GT(chain.residue_count(), 0);
  ::testing::internal::CaptureStderr();
  const std::string text =
      written([&](FILE* f) { chain.write_pdb_model(f, 1, c.all_atoms, nullptr, nullptr); });
  // Nothing may be written to standard error at the default debug level.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // In the all-atom cases the serials are every ATOM of the chosen chain or chains, never the
  // HETATM water; without all atoms, range 2-3 gives 5, the CA of residue 2, and 8 and 9, both
  // locations of the CA of residue 3.
  EXPECT_EQ(written_serials(text), c.serials);
  EXPECT_EQ(record_names(text).front(), "MODEL ");
  EXPECT_EQ(record_names(text).back(), "ENDMDL");
}

INSTANTIATE_TEST_SUITE_P(
    Chains, PdbModels,
    ::testing::Values(
        ModelCase{"whole_chain", 'A', 'A', 0, 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        ModelCase{"aligned_range_only_of_residues", 'A', 'A', 2, 3, true,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        ModelCase{"one_line_per_residue_without_all_atoms", 'A', 'A', 2, 3, false, {5, 8, 9}},
        ModelCase{"second_chain", 'A', 'B', 0, 0, true, {14, 15, 16}},
        ModelCase{"every_chain", 'A', -1, 0, 0, true,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        ModelCase{"lower_case_first_chain", 'a', 0, 0, 0, true,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        ModelCase{"lower_case_first_chain_with_range", 'a', 0, 4, 0, true,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(PdbModels, ReloadReportsItsLengthAgainAndMovesEveryAtom) {
  PdbFile file = read_pdb_text(two_chain_file());
  ProteinChain chain;
  // The second argument is a chain identifier here, selecting chain B of the three records 14-16.
  chain.load(&file, 'B');
  const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double t[3] = {0.5, 0, 0};
  // At this level writing the model reports the chain length on standard error; the 3 reported
  // matches chain B's three ATOM records, while residue_count() below stays 2.
  DebugLevel level(5);
  ::testing::internal::CaptureStderr();
  const std::string text = written([&](FILE* f) { chain.write_pdb_model(f, 2, true, t, R); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Length of the protein chain 2ABC:B is 3\n");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(0, 14), "MODEL        2");
  EXPECT_EQ(columns_of(lines[2]).atom_name, " O  ");
  // The O atom at x = 9 is moved by the translation 0.5, so every atom, not only the CA records,
  // is transformed.
  EXPECT_EQ(columns_of(lines[2]).x, 9.5);
  // Lines are MODEL, three ATOM lines, TER and ENDMDL; the TER serial 17 follows the last atom,
  // 16.
  EXPECT_EQ(lines[4].substr(0, 26), "TER      17      GLY B   2");
  // The chain itself is left as it was.
  EXPECT_EQ(chain.residue_count(), 2);
}

TEST(PdbModels, PocketChainWritesItsCentroids) {
  // Two LEU 12 atoms with x 1 and 3 and one GLY 10 atom.
  PdbFile file = read_pocket_text(pocket_line(1, " CA ", "LEU", 'A', 12, 1.0, 2.0, 3.0, 1) +
                                  pocket_line(2, " CB ", "LEU", 'A', 12, 3.0, 2.0, 3.0, 1) +
                                  pocket_line(3, " CA ", "GLY", 'A', 10, 5.0, 5.0, 5.0, 1));
  ProteinChain chain;
  chain.load_pocket(&file, 0);
  const std::string text = written([&](FILE* f) { chain.write_pdb_model(f, 1, true, nullptr, nullptr); });
  // GLY 10 comes out first with serial 3, then LEU 12 with serial 2; the LEU line's x of 2.0 is
  // the mean of its atoms' 1 and 3.
  EXPECT_EQ(written_serials(text), (std::vector<int>{3, 2}));
  EXPECT_EQ(columns_of(lines_of(text)[2]).x, 2.0);
}

// ---- Coordinate file -------------------------------------------------------------------

TEST(CoordinateFile, CountThenOneLinePerResidue) {
  kirv_test::WorkDir dir;
  const ProteinChain chain = three_residues();
  chain.write_coordinates(dir.file("1ABCA.d"));
  // A count line, then per residue the three coordinates in "%8.3f" fields separated by one blank.
  EXPECT_EQ(dir.read("1ABCA.d"),
            "3\n"
            "   1.000    2.000    3.000\n"
            "  -4.500    0.250   10.000\n"
            " 100.125   -7.000    0.000\n");
  // An existing file is emptied first.
  chain_of({make_record(1, " CA ", "ALA", 'A', 1, 0.5, 0.5, 0.5)})
      .write_coordinates(dir.file("1ABCA.d"));
  EXPECT_EQ(dir.read("1ABCA.d"), "1\n   0.500    0.500    0.500\n");
}

TEST(CoordinateFile, FailuresEndTheRunNamingTheFile) {
  const ProteinChain chain = three_residues();
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { chain.write_coordinates("/nonexistent/x.d"); }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not open the file: /nonexistent/x\\.d\n\n$");
  // /dev/full opens but refuses writes, so the open succeeds and the write fails; each message
  // ends with a blank line.
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { chain.write_coordinates("/dev/full"); }),
              ::testing::ExitedWithCode(1), "^ERROR: Can not write the file: /dev/full\n\n$");
}

// ---- Residue operations ----------------------------------------------------------------

TEST(ResidueOps, OneLetterCodes) {
  const struct {
    const char* name;
    char letter;
  } cases[] = {{"ALA", 'A'}, {"ASX", 'B'}, {"CYS", 'C'}, {"ASP", 'D'}, {"GLU", 'E'},
               {"PHE", 'F'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LYS", 'K'},
               {"LEU", 'L'}, {"MET", 'M'}, {"ASN", 'N'}, {"PRO", 'P'}, {"GLN", 'Q'},
               {"ARG", 'R'}, {"SER", 'S'}, {"THR", 'T'}, {"VAL", 'V'}, {"TRP", 'W'},
               {"TYR", 'Y'}, {"GLX", 'Z'}, {"HOH", '-'}, {"ala", '-'}, {"AL", '-'},
               {"", '-'},    {"TRPX", 'W'}};
  for (const auto& c : cases) EXPECT_EQ(residue_letter(c.name), c.letter) << c.name;
}

TEST(ResidueOps, SequenceIsOneLetterPerResidue) {
  const ProteinChain chain = three_residues();
  // One letter per residue, with no newline or separator.
  EXPECT_EQ(written([&](FILE* f) { chain.write_sequence(f); }), "AWZ");
}

TEST(ResidueOps, NameComparisons) {
  const struct {
    const char* name;
    bool ca;
  } names[] = {{" CA ", true}, {"CA  ", false}, {" CA", false}, {" CB ", false}, {" ca ", false}};
  for (const auto& n : names) {
    EXPECT_EQ(is_ca(make_record(1, n.name, "ALA", 'A', 1, 0, 0, 0)), n.ca) << "[" << n.name << "]";
  }
  const AtomRecord a = make_record(1, " CA ", "ALA", 'A', 1, 0, 0, 0);
  const AtomRecord b = make_record(2, " CA ", "ALA", 'B', 7, 1, 1, 1);
  const AtomRecord c = make_record(3, " CB ", "ALA ", 'A', 1, 0, 0, 0);
  const AtomRecord d = make_record(4, " CA ", "GLY", 'A', 1, 0, 0, 0);
  // a and b differ in chain, residue number and coordinates yet match, so only the names are
  // compared; "ALA " against "ALA" also matches.
  EXPECT_TRUE(same_residue_name(a, b));
  EXPECT_TRUE(same_residue_name(a, c));
  EXPECT_FALSE(same_residue_name(a, d));
  EXPECT_TRUE(same_atom_name(a, b));
  // The atom names " CA " and " CB " differ, so this comparison fails though the residue names
  // agree.
  EXPECT_FALSE(same_atom_name(a, c));
}

}  // namespace
