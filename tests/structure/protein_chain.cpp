// Selection and loading of PDB chains and pocket chains.
#include <gtest/gtest.h>

#include "structure_fixtures.h"
#include "support/run_end.h"

using namespace structure_test;

namespace {

// Builds an alanine CA atom line with y and z at zero. Only x can be set, so tests that care about
// coordinates pass it and the rest leave it at 0.0.
std::string ca(int serial, char chain, int residue, double x = 0.0) {
  return atom_line(serial, " CA ", "ALA", chain, residue, x, 0.0, 0.0);
}
// Builds the matching CB line, always at the origin. The selection tests only use it to check that
// CA-only loading drops it.
std::string cb(int serial, char chain, int residue) {
  return atom_line(serial, " CB ", "ALA", chain, residue, 0.0, 0.0, 0.0);
}

// Lists the serial of each loaded record in stored order. The tests compare a selection, and its
// order, as one vector.
std::vector<int> serials(const ProteinChain& chain) {
  std::vector<int> result;
  for (const AtomRecord& a : chain.m_residues) result.push_back(a.m_serial);
  return result;
}

// A chain id of 0 means no chain was chosen, and CA-only loading is on by default. A record's own
// chain id starts as a blank.
TEST(ProteinChainObject, StartsWithItsDefaults) {
  const ProteinChain chain;
  EXPECT_EQ(chain.m_file, nullptr);
  EXPECT_EQ(chain.m_spec, "");
  EXPECT_EQ(chain.m_chain_id, 0);
  EXPECT_EQ(chain.m_pocket_id, 0);
  EXPECT_EQ(chain.m_first_residue, 0);
  EXPECT_EQ(chain.m_last_residue, 0);
  EXPECT_TRUE(chain.m_ca_only);
  EXPECT_STREQ(chain.m_name, "");
  EXPECT_STREQ(chain.m_id_code, "");
  EXPECT_TRUE(chain.m_residues.empty());
  const AtomRecord atom;
  EXPECT_EQ(atom.m_serial, 0);
  EXPECT_STREQ(atom.m_atom_name, "");
  EXPECT_STREQ(atom.m_residue_name, "");
  EXPECT_EQ(atom.m_chain_id, ' ');
  EXPECT_EQ(atom.m_pocket_id, 0);
  EXPECT_EQ(atom.m_residue_number, 0);
  EXPECT_EQ(atom.m_x, 0.0);
  EXPECT_EQ(atom.m_y, 0.0);
  EXPECT_EQ(atom.m_z, 0.0);
}

// set_chain_id upper-cases ASCII lower-case letters and turns '_' into a blank. Every other value
// is kept unchanged, including 0, negative values, punctuation next to the letter ranges ('`',
// '{') and single bytes.
TEST(ProteinChainObject, SettersStoreTheirValues) {
  const struct {
    int given;
    int stored;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'_', ' '},  {' ', ' '},  {'3', '3'},
               {0, 0},     {-1, -1},   {-2, -2},   {'{', '{'},  {'`', '`'},  {0x01, 0x01},
               // Bytes past 0x7f stay as they are, never changed by a locale.
               {0xe9, 0xe9}, {0xc9, 0xc9}, {0xff, 0xff}};
  for (const auto& c : cases) {
    ProteinChain chain;
    chain.set_chain_id(c.given);
    EXPECT_EQ(chain.m_chain_id, c.stored) << static_cast<int>(c.given);
  }
  // set_residue_range keeps its bounds as given, even negative or upside down. The selection cases
  // below show how load reads such bounds.
  ProteinChain chain;
  chain.set_pocket_id(-7);
  chain.set_residue_range(120, -3);
  chain.set_ca_only(false);
  EXPECT_EQ(chain.m_pocket_id, -7);
  EXPECT_EQ(chain.m_first_residue, 120);
  EXPECT_EQ(chain.m_last_residue, -3);
  EXPECT_FALSE(chain.m_ca_only);
}

// ---- PDB chains ----------------------------------------------------------------

// Chain A: residues 10..14 with CA and CB; chain B: residues 1..2 (CA only);
// chain a (lower case): residue 5; a blank chain: residue 7; a second run of
// chain A: residue 30.
std::string mixed_file() {
  // Serials run in file order. Chain A residues 10..14 take 1..10, with each CA on the odd serial.
  // B gets 11 and 12, 'a' gets 13, the blank chain 14, and the second run of A gets 15.
  std::string text = kirv_test::pdb_header("1DHF");
  int serial = 1;
  for (int r = 10; r <= 14; ++r) {
    text += ca(serial++, 'A', r);
    text += cb(serial++, 'A', r);
  }
  text += ca(serial++, 'B', 1);
  text += ca(serial++, 'B', 2);
  text += ca(serial++, 'a', 5);
  text += ca(serial++, ' ', 7);
  text += ca(serial++, 'A', 30);
  return text;
}

// Each case gives the chain, range and CA-only flag set before loading. It also gives the expected
// serials in order and the expected m_name, which is the header code followed by the chain.
struct SelectionCase {
  const char* name;
  int chain;  // passed to set_chain_id, as the front end does
  int first, last;
  bool ca_only;
  std::vector<int> serials;
  const char* chain_name;
};

std::ostream& operator<<(std::ostream& out, const SelectionCase& c) { return out << c.name; }

class ChainSelection : public ::testing::TestWithParam<SelectionCase> {};

// A second argument of 0 to load leaves the chain chosen by set_chain_id in place. Whatever the
// selection, load records the file pointer and the header code.
TEST_P(ChainSelection, KeepsTheAtomsThatPassEveryTest) {
  const SelectionCase& c = GetParam();
  PdbFile file = read_pdb_text(mixed_file());
  ProteinChain chain;
  chain.set_chain_id(c.chain);
  chain.set_residue_range(c.first, c.last);
  chain.set_ca_only(c.ca_only);
  chain.load(&file, 0);
  EXPECT_EQ(serials(chain), c.serials);
  EXPECT_STREQ(chain.m_name, c.chain_name);
  EXPECT_STREQ(chain.m_id_code, "1DHF");
  EXPECT_EQ(chain.m_file, &file);
}

// Chain 0 takes the first chain in the file, A. Selecting A also picks up its second run, serial
// 15. A bound of 0 or below is open: 12..0 keeps residues 12, 13, 14 and 30, giving serials 5, 7,
// 9, 15. 'a' is upper-cased, so serial 13 is never reached this way. Chain -1 keeps every CA, and
// the name ends in the 0xff byte.
INSTANTIATE_TEST_SUITE_P(
    Chains, ChainSelection,
    ::testing::Values(
        SelectionCase{"first_chain_when_none_given", 0, 0, 0, true, {1, 3, 5, 7, 9, 15}, "1DHFA"},
        SelectionCase{"upper_case_letter", 'A', 0, 0, true, {1, 3, 5, 7, 9, 15}, "1DHFA"},
        SelectionCase{"lower_case_letter_is_upper_cased", 'a', 0, 0, true, {1, 3, 5, 7, 9, 15},
                      "1DHFA"},
        SelectionCase{"second_chain", 'B', 0, 0, true, {11, 12}, "1DHFB"},
        SelectionCase{"underscore_selects_blank_chain", '_', 0, 0, true, {14}, "1DHF_"},
        SelectionCase{"every_atom", 'A', 0, 0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15},
                      "1DHFA"},
        SelectionCase{"open_upper_side", 'A', 12, 0, true, {5, 7, 9, 15}, "1DHFA"},
        SelectionCase{"open_lower_side", 'A', 0, 13, true, {1, 3, 5, 7}, "1DHFA"},
        SelectionCase{"closed_range", 'A', 11, 13, true, {3, 5, 7}, "1DHFA"},
        SelectionCase{"negative_bounds_are_open", 'A', -5, -1, true, {1, 3, 5, 7, 9, 15},
                      "1DHFA"},
        SelectionCase{"upside_down_range_is_empty", 'A', 14, 11, true, {}, "1DHFA"},
        SelectionCase{"every_chain", -1, 0, 0, true, {1, 3, 5, 7, 9, 11, 12, 13, 14, 15},
                      "1DHF\xff"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
      // The case name becomes the test name, so every name must be a unique valid identifier.
      return std::string(info.param.name);
    });

// The first chain is taken exactly as written, lower case included. A lower-case id set through
// set_chain_id or passed to load is upper-cased to 'Y' and so matches nothing. With no HEADER, the
// name is the chain character alone.
TEST(ChainSelection, LowerCaseChainOfTheFileIsReachedOnlyAsTheFirstChain) {
  PdbFile file = read_pdb_text(ca(1, 'x', 1) + ca(2, 'x', 2) + ca(3, 'y', 1));
  ProteinChain first;
  first.load(&file, 0);
  EXPECT_EQ(first.m_chain_id, 'x');
  EXPECT_EQ(serials(first), (std::vector<int>{1, 2}));
  EXPECT_STREQ(first.m_name, "x");  // no HEADER: the chain character alone

  ProteinChain typed;
  typed.set_chain_id('y');
  typed.load(&file, 0);
  EXPECT_TRUE(typed.m_residues.empty());
  ProteinChain passed;
  passed.load(&file, 'y');
  EXPECT_EQ(passed.m_chain_id, 'Y');
  EXPECT_TRUE(passed.m_residues.empty());
}

// Alternate locations A and B of residue 5 stay as two records, and insertion code 6A is a
// separate record numbered 6. Serial 5 is dropped because its atom name sits one column early.
// Serial 6 is kept, which shows the CA test looks at the atom name and not the residue name.
TEST(ChainSelection, AlternateLocationsOfACarbonAreResiduesOfTheirOwn) {
  PdbFile file = read_pdb_text(
      record("ATOM      1  CA AGLY A   5       1.000   0.000   0.000  0.50") +
      record("ATOM      2  CA BGLY A   5       1.200   0.000   0.000  0.50") +
      record("ATOM      3  CA  GLY A   6       4.000   0.000   0.000") +
      record("ATOM      4  CA  GLY A   6A      7.000   0.000   0.000") +
      record("ATOM      5 CA   GLY A   7       9.000   0.000   0.000") +
      record("ATOM      6  CA  CA  A   8      11.000   0.000   0.000"));
  ProteinChain chain;
  chain.load(&file, 0);
  ASSERT_EQ(serials(chain), (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(chain.m_residues[0].m_residue_number, 5);
  EXPECT_EQ(chain.m_residues[1].m_residue_number, 5);
  EXPECT_EQ(chain.m_residues[3].m_residue_number, 6);
  // The B location keeps its own x of 1.2 rather than being averaged with location A.
  EXPECT_EQ(chain.m_residues[1].m_x, 1.2);
}

// Each load replaces the residues instead of appending to them. With a null file, load and
// load_all_chains reuse the file stored by the previous load. load_all_chains sets the chain id to
// -1 and keeps all 10 CAs.
TEST(ChainSelection, RepeatedLoadStartsFromNothing) {
  PdbFile file = read_pdb_text(mixed_file());
  ProteinChain chain;
  chain.load(&file, 'B');
  chain.load(nullptr, 'A');
  EXPECT_EQ(serials(chain), (std::vector<int>{1, 3, 5, 7, 9, 15}));
  chain.load_all_chains(nullptr);
  EXPECT_EQ(chain.m_chain_id, -1);
  EXPECT_EQ(chain.residue_count(), 10);
  // clear empties the name, the header code and the residues.
  chain.clear();
  EXPECT_STREQ(chain.m_name, "");
  EXPECT_STREQ(chain.m_id_code, "");
  EXPECT_TRUE(chain.m_residues.empty());
}

// Copying a chain copies its residue vector, so editing the copy leaves the original alone. Both
// still point at the same PdbFile.
TEST(ChainSelection, CopiesOwnTheirResiduesAndShareTheFile) {
  PdbFile file = read_pdb_text(mixed_file());
  ProteinChain chain;
  chain.load(&file, 'B');
  ProteinChain copy = chain;
  copy.m_residues[0].m_x = 99.0;
  EXPECT_EQ(chain.m_residues[0].m_x, 0.0);
  EXPECT_EQ(copy.m_file, &file);
  EXPECT_STREQ(copy.m_name, "1DHFB");
}

// At debug level 5, load prints the length line after any empty-chain warning. The length line
// shows a blank chain as '_', while the warning prints the raw character. A missing chain such as
// Q warns but does not end the run.
TEST(ChainLoadMessages, DebugLineGivesCodeChainAndLength) {
  PdbFile file = read_pdb_text(mixed_file());
  DebugLevel level(5);
  const struct {
    int chain;
    const char* expected;
  } cases[] = {{'A', "Length of the protein chain 1DHF:A is 6\n"},
               {'_', "Length of the protein chain 1DHF:_ is 1\n"},
               {'Q',
                "WARNING: Empty chain! PDB file: unkown, Chain ID: Q!\n"
                "Length of the protein chain 1DHF:Q is 0\n"},
               {' ',
                "WARNING: Empty chain! PDB file: unkown, Chain ID:  !\n"
                "Length of the protein chain :_ is 0\n"}};
  file.m_path = "unkown";
  for (const auto& c : cases) {
    ProteinChain chain;
    chain.set_chain_id(c.chain);
    PdbFile* source = &file;
    // Holds only the first atom of chain A and no header. The blank chain is therefore empty and
    // the code part of the name is empty too.
    PdbFile without_blank_chain;  // no header, no blank chain
    if (c.chain == ' ') {
      without_blank_chain.m_atoms.push_back(file.m_atoms[0]);
      source = &without_blank_chain;
    }
    ::testing::internal::CaptureStderr();
    chain.load(source, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
  }
}

// The empty-chain warning appears only at debug level 2 or higher. At level 1 load prints nothing.
TEST(ChainLoadMessages, EmptyChainWarnsOnlyAtLevelTwoAndAbove) {
  PdbFile file = read_pdb_text(mixed_file());
  file.m_path = "f.pdb";
  for (int level : {1, 2}) {
    DebugLevel scoped(level);
    ProteinChain chain;
    chain.set_chain_id('Q');
    ::testing::internal::CaptureStderr();
    chain.load(&file, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              level >= 2 ? "WARNING: Empty chain! PDB file: f.pdb, Chain ID: Q!\n" : "");
  }
}

// A chain id taken from nth_chain_id(9), well past the chains in the file, makes load exit with
// status 1 after one error line. A PdbFile with no atoms fails the same way under the default
// first-chain choice.
TEST(ChainLoadFailures, NoValidChainEndsTheRun) {
  PdbFile file = read_pdb_text(mixed_file());
  file.m_path = "f.pdb";
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                ProteinChain chain;
                chain.set_chain_id(file.nth_chain_id(9));
                chain.load(&file, 0);
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not find valid chain in PDB file f\\.pdb!\n$");
  PdbFile empty("e.pdb");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                ProteinChain chain;
                chain.load(&empty, 0);
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not find valid chain in PDB file e\\.pdb!\n$");
}

// ---- Pocket chains -------------------------------------------------------------

std::string pocket_file() {
  // Residue 12 of chain A appears in both pockets. This lets the cases check that pocket selection
  // keeps its atoms apart or merges them.
  std::string text;
  // Pocket 1, chain A: residues 12, 10, 12, 11.
  text += pocket_line(1, " CA ", "LEU", 'A', 12, 1.0, 2.0, 3.0, 1);
  text += pocket_line(2, " CA ", "GLY", 'A', 10, 5.0, 5.0, 5.0, 1);
  text += pocket_line(3, " CB ", "LEU", 'A', 12, 2.0, 4.0, 7.0, 1);
  text += pocket_line(4, " N  ", "SER", 'A', 11, 0.5, 0.25, 0.125, 1);
  // Pocket 2, chains A and B; residue 12 of chain A again.
  text += pocket_line(5, " CA ", "VAL", 'A', 20, 9.0, 9.0, 9.0, 2);
  text += pocket_line(6, " CG ", "LEU", 'A', 12, 3.0, 0.0, 2.0, 2);
  text += pocket_line(7, " CA ", "VAL", 'B', 20, 1.0, 1.0, 1.0, 2);
  return text;
}

// The expected serials are those of the last atom read for each residue number. The expected x
// values are the means over that residue's atoms.
struct PocketCase {
  const char* name;
  int pocket;         // stored by set_pocket_id
  int loader_pocket;  // passed to load_pocket
  int chain;  // passed to set_chain_id
  std::vector<int> residue_numbers;
  std::vector<int> serials;  // of the last atom of each residue
  std::vector<double> x;
  int stored_pocket;
};

std::ostream& operator<<(std::ostream& out, const PocketCase& c) { return out << c.name; }

class PocketChains : public ::testing::TestWithParam<PocketCase> {};

// load_pocket always names the chain "POC". It stores the pocket actually used and returns
// residues sorted by number.
TEST_P(PocketChains, GiveOneCentroidPerResidueNumberInAscendingOrder) {
  const PocketCase& c = GetParam();
  PdbFile file = read_pocket_text(pocket_file());
  ProteinChain chain;
  chain.set_pocket_id(c.pocket);
  chain.set_chain_id(c.chain);
  chain.load_pocket(&file, c.loader_pocket);
  EXPECT_STREQ(chain.m_name, "POC");
  EXPECT_EQ(chain.m_pocket_id, c.stored_pocket);
  std::vector<int> numbers;
  std::vector<double> x;
  for (const AtomRecord& r : chain.m_residues) {
    numbers.push_back(r.m_residue_number);
    x.push_back(r.m_x);
  }
  EXPECT_EQ(numbers, c.residue_numbers);
  EXPECT_EQ(serials(chain), c.serials);
  EXPECT_EQ(x, c.x);
}

// Pocket 0 becomes pocket 1, where residue 12 has x values 1 and 2, giving 1.5 and last serial 3.
// Loader pocket 2 overrides the stored 0. Pocket -1 merges residue 12 over serials 1, 3 and 6,
// giving (1+2+3)/3 = 2.0. Chain -1 merges residue 20 of A and B, giving (9+1)/2 = 5.0 and serial
// 7. Pocket 5 is empty but does not end the run.
INSTANTIATE_TEST_SUITE_P(
    Selections, PocketChains,
    ::testing::Values(
        PocketCase{"pocket_one_when_none_given", 0, 0, 0, {10, 11, 12}, {2, 4, 3}, {5.0, 0.5, 1.5},
                   1},
        PocketCase{"pocket_given_to_the_loader", 0, 2, 'A', {12, 20}, {6, 5}, {3.0, 9.0}, 2},
        PocketCase{"every_pocket_of_chain_a", -1, 0, 'a', {10, 11, 12, 20}, {2, 4, 6, 5},
                   {5.0, 0.5, 2.0, 9.0}, -1},
        PocketCase{"every_chain_of_pocket_two", 2, 0, -1, {12, 20}, {6, 7}, {3.0, 5.0}, 2},
        PocketCase{"chain_b", 2, 0, 'B', {20}, {7}, {1.0}, 2},
        PocketCase{"unknown_pocket_is_empty", 5, 0, 0, {}, {}, {}, 5}),
    [](const ::testing::TestParamInfo<PocketCase>& info) { return std::string(info.param.name); });

// Residue 12 of pocket 1 takes atom name, residue name and serial from CB, its last atom. Its y is
// (2+4)/2 = 3.0 and its z is (3+7)/2 = 5.0. Pocket files leave the header code empty.
TEST(PocketChains, CentroidCopiesTheLastAtomAndMeansEveryCoordinate) {
  PdbFile file = read_pocket_text(pocket_file());
  ProteinChain chain;
  chain.load_pocket(&file, 0);
  ASSERT_EQ(chain.residue_count(), 3);
  const AtomRecord& leu = chain.m_residues[2];
  EXPECT_STREQ(leu.m_atom_name, " CB ");
  EXPECT_STREQ(leu.m_residue_name, "LEU");
  EXPECT_EQ(leu.m_serial, 3);
  EXPECT_EQ(leu.m_pocket_id, 1);
  EXPECT_EQ(leu.m_x, 1.5);
  EXPECT_EQ(leu.m_y, 3.0);
  EXPECT_EQ(leu.m_z, 5.0);
  EXPECT_EQ(chain.m_residues[1].m_z, 0.125);
  EXPECT_STREQ(chain.m_id_code, "");
}

// The centroid is made from the residue number's last record and carries
// its alternate location, insertion code, occupancy and temperature factor
// as it carries its serial: those of the records before it (another
// location, residue 52A after 52) are not mixed in.
TEST(PocketChains, CentroidCarriesTheCodesOfItsLastRecord) {
  // Index 16 is the alternate-location column and index 26 the insertion-code column. The 12
  // characters from index 54 cover the occupancy and temperature-factor fields.
  const auto coded = [](std::string line, char alt_loc, char insertion_code,
                        const std::string& numbers) {
    line[16] = alt_loc;
    line[26] = insertion_code;
    return line.replace(54, 12, numbers);
  };
  // Residue 52 gets x (1+2+3)/3 = 2.0 from three records. Its codes, occupancy and temperature
  // factor all come from the third record.
  PdbFile file = read_pocket_text(
      coded(pocket_line(1, " CA ", "SER", 'A', 52, 1.0, 0.0, 0.0, 1), 'A', ' ', "  0.60 11.00") +
      coded(pocket_line(2, " CA ", "SER", 'A', 52, 2.0, 0.0, 0.0, 1), 'B', ' ', "  0.40 12.00") +
      coded(pocket_line(3, " N  ", "GLY", 'A', 52, 3.0, 0.0, 0.0, 1), ' ', 'A', "  1.00 13.00") +
      coded(pocket_line(4, " CB ", "LEU", 'A', 53, 4.0, 0.0, 0.0, 1), 'B', ' ', "  0.25 9.5  "));
  ProteinChain chain;
  chain.load_pocket(&file, 0);
  ASSERT_EQ(chain.residue_count(), 2);
  const AtomRecord& first = chain.m_residues[0];
  EXPECT_EQ(first.m_serial, 3);
  EXPECT_EQ(first.m_residue_number, 52);
  EXPECT_EQ(first.m_alt_loc, ' ');
  EXPECT_EQ(first.m_insertion_code, 'A');
  EXPECT_STREQ(first.m_occupancy, "  1.00");
  EXPECT_STREQ(first.m_temperature_factor, " 13.00");
  EXPECT_EQ(first.m_x, 2.0);
  const AtomRecord& second = chain.m_residues[1];
  EXPECT_EQ(second.m_serial, 4);
  EXPECT_EQ(second.m_alt_loc, 'B');
  EXPECT_EQ(second.m_insertion_code, ' ');
  EXPECT_STREQ(second.m_occupancy, "  0.25");
  EXPECT_STREQ(second.m_temperature_factor, " 9.5  ");
}

// An empty pocket prints only its warning, with no length line, even at debug level 5.
TEST(PocketChains, EmptyPocketWarnsWithoutDebugLine) {
  PdbFile file = read_pocket_text(pocket_file());
  file.m_path = "s.poc";
  DebugLevel level(5);
  ProteinChain chain;
  chain.set_pocket_id(5);
  ::testing::internal::CaptureStderr();
  chain.load_pocket(&file, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: Empty pocket chain! Pocket file: s.poc, Pocket ID: 5!\n");
}

// A pocket or chain id past the ones in the file each ends the run with status 1 and their own
// error line. Loader pocket -2 also exits with status 1, and at debug level 0 it writes nothing to
// stderr.
TEST(ChainLoadFailures, NoValidPocketOrPocketChainEndsTheRun) {
  PdbFile file = read_pocket_text(pocket_file());
  file.m_path = "s.poc";
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                ProteinChain chain;
                chain.set_pocket_id(file.nth_pocket_id(3));
                chain.load_pocket(&file, 0);
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not find valid pocket in POC file s\\.poc!\n$");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                ProteinChain chain;
                chain.set_chain_id(file.nth_chain_id(3));
                chain.load_pocket(&file, 0);
              }),
              ::testing::ExitedWithCode(1),
              "^ERROR: Can not find valid chain in POC file s\\.poc!\n$");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                set_debug_level(0);
                ProteinChain chain;
                chain.load_pocket(&file, -2);
              }),
              ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
