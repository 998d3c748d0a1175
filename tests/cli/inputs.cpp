// Input specifications through the program: which file is read and which
// chain, pocket and residues are selected, seen through "extract", which
// writes the selected residues' coordinates.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/cli_table.h"

namespace {

using kirv_test::CliCase;
using kirv_test::FileList;
using kirv_test::atom_line;
using kirv_test::curve_coordinates;
using kirv_test::pdb_header;
using kirv_test::pocket_line;

// Chain A residues 1-6, the blank chain residues 50-53, chain B residues
// 10-12, with N, CA and C atoms each; other records are ignored.
std::string structure(const std::string& code = "1DHF") {
  int serial = 1;
  std::string text = code.empty() ? "" : pdb_header(code);
  text += kirv_test::record("REMARK   1 A SMALL TEST STRUCTURE");
  text += kirv_test::backbone_chain('A', 1, 6, serial, 0.0);
  text += kirv_test::record("TER");
  text += kirv_test::backbone_chain(' ', 50, 4, serial, 10.0);
  text += kirv_test::record("HETATM 9999  O   HOH W   1       1.000   1.000   1.000  1.00  0.00");
  text += kirv_test::backbone_chain('B', 10, 3, serial, 20.0);
  text += kirv_test::record("END");
  return text;
}

// Coordinate files of residues first..last of each chain of structure().
std::string chain_a(int first = 1, int last = 6) {
  return curve_coordinates(first - 1, last - first + 1, 0.0);
}
std::string chain_blank() { return curve_coordinates(0, 4, 10.0); }
std::string chain_b() { return curve_coordinates(0, 3, 20.0); }

std::string length_line(const std::string& name, int count) {
  return "Length of the protein chain " + name + " is " + std::to_string(count) + "\n";
}

CliCase extract(const std::string& name, std::vector<std::string> specs, FileList files,
                std::string out, FileList after) {
  std::vector<std::string> args = {"--nologo", "--extract"};
  args.insert(args.end(), specs.begin(), specs.end());
  return {name, args, std::move(files), std::move(out), "", 0, std::move(after)};
}

CliCase fails(const std::string& name, std::vector<std::string> args, FileList files,
              std::string err) {
  args.insert(args.begin(), "--nologo");
  return {name, args, std::move(files), "", std::move(err), 1, {}};
}

const FileList standard = {{"pdb1dhf.ent", structure()}};

class FileNames : public kirv_test::CliTable {};
TEST_P(FileNames, AreCompleted) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, FileNames,
    testing::ValuesIn(std::vector<CliCase>{
        extract("code", {"1dhf"}, standard, length_line("1DHFA", 6), {{"1DHFA.d", chain_a()}}),
        extract("code_with_prefix", {"pdb1dhf"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        extract("file_name_as_typed", {"pdb1dhf.ent:a"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        // The prefix test is case-sensitive.
        extract("capital_prefix_gets_another", {"PDB1DHF"}, {{"pdbPDB1DHF.ent", structure()}},
                length_line("1DHFA", 6), {{"1DHFA.d", chain_a()}}),
        // Without any "." the prefix goes in front of the whole path.
        extract("path_without_dot", {"data/1dhf"}, {{"pdbdata/1dhf.ent", structure()}},
                length_line("1DHFA", 6), {{"1DHFA.d", chain_a()}}),
        extract("path_with_dot_as_typed", {"./1dhf"}, {{"1dhf", structure()}},
                length_line("1DHFA", 6), {{"1DHFA.d", chain_a()}}),
        extract("empty_specification", {""}, {{"pdb.ent", structure()}}, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        fails("missing_code", {"1dhf"}, {}, "ERROR: Can not open the file: pdb1dhf.ent\n\n"),
        fails("missing_path", {"data/x.pdb:A"}, {},
              "ERROR: Can not open the file: data/x.pdb\n\n"),
        fails("missing_empty_specification", {""}, {}, "ERROR: Can not open the file: pdb.ent\n\n"),
        // The inputs behind a missing file are not looked at.
        fails("missing_file_before_others", {"x.pdb", "1dhf"}, standard,
              "ERROR: Can not open the file: x.pdb\n\n"),
    }),
    kirv_test::row_name);

class ChainFields : public kirv_test::CliTable {};
TEST_P(ChainFields, SelectTheChain) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ChainFields,
    testing::ValuesIn(std::vector<CliCase>{
        extract("lower_case_letter", {"1dhf:b"}, standard, length_line("1DHFB", 3),
                {{"1DHFB.d", chain_b()}}),
        extract("upper_case_letter", {"1dhf:B"}, standard, length_line("1DHFB", 3),
                {{"1DHFB.d", chain_b()}}),
        extract("underscore_is_the_blank_chain", {"1dhf:_"}, standard, length_line("1DHF_", 4),
                {{"1DHF_.d", chain_blank()}}),
        extract("empty_field_is_the_first_chain", {"1dhf:"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        extract("only_the_first_character_counts", {"1dhf:bz"}, standard,
                length_line("1DHFB", 3), {{"1DHFB.d", chain_b()}}),
        extract("second_distinct_chain", {"1dhf:#2"}, standard, length_line("1DHF_", 4),
                {{"1DHF_.d", chain_blank()}}),
        extract("third_distinct_chain", {"1dhf:#3"}, standard, length_line("1DHFB", 3),
                {{"1DHFB.d", chain_b()}}),
        extract("hash_alone_is_the_first", {"1dhf:#"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        extract("hash_zero_is_the_first", {"1dhf:#0"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        fails("hash_minus_one", {"1dhf:#-1"}, standard,
              "ERROR: Can not find valid chain in PDB file pdb1dhf.ent!\n"),
        fails("hash_beyond_the_chains", {"--extract", "1dhf:#4"}, standard,
              "ERROR: Can not find valid chain in PDB file pdb1dhf.ent!\n"),
        fails("chain_not_in_the_file", {"--extract", "1dhf:Q"}, standard,
              "WARNING: Empty chain! PDB file: pdb1dhf.ent, Chain ID: Q!\n"),
        fails("file_without_atoms", {"--extract", "none.pdb"},
              {{"none.pdb", pdb_header("NONE")}},
              "ERROR: Can not find valid chain in PDB file none.pdb!\n"),
        // Two inputs of one file read it twice; the same chain twice would
        // write one file twice, and is refused before anything is written.
        extract("same_file_twice", {"1dhf:a", "1dhf:b"}, standard,
                length_line("1DHFA", 6) + length_line("1DHFB", 3),
                {{"1DHFA.d", chain_a()}, {"1DHFB.d", chain_b()}}),
        fails("same_chain_twice", {"--extract", "1dhf:a", "pdb1dhf.ent:A:2:3"}, standard,
              "ERROR: Inputs 1dhf:a and pdb1dhf.ent:A:2:3 would both be extracted to the file "
              "1DHFA.d: extract them one at a time, in different folders!\n"),
        extract("file_without_header", {"nohead.pdb"}, {{"nohead.pdb", structure("")}},
                length_line("A", 6), {{"A.d", chain_a()}}),
    }),
    kirv_test::row_name);

// A file whose chains carry lower-case identifiers: chain a residues 1-3,
// chain b residues 4-5, with N, CA and C atoms each.
std::string lower_case_chains() {
  int serial = 1;
  return pdb_header("2LOW") + kirv_test::backbone_chain('a', 1, 3, serial) +
         kirv_test::backbone_chain('b', 4, 2, serial, 5.0);
}

// The same chains as pocket 1, one atom per residue.
std::string lower_case_pockets() {
  return pocket_line(1, " CA ", "ALA", 'a', 1, 1.0, 2.0, 3.0, 1) +
         pocket_line(2, " CA ", "GLY", 'b', 4, 4.0, 5.0, 6.0, 1) +
         pocket_line(3, " CA ", "LEU", 'b', 5, 7.0, 8.0, 9.5, 1);
}

const FileList low = {{"low.pdb", lower_case_chains()}};
const std::string low_a = curve_coordinates(0, 3);
const std::string low_b = curve_coordinates(0, 2, 5.0);

// An identifier that the program finds in the file (no chain field, or
// "#k") is used as the file spells it; a typed letter means the capital.
class LowerCaseChains : public kirv_test::CliTable {};
TEST_P(LowerCaseChains, AreFoundAsTheFileSpellsThem) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, LowerCaseChains,
    testing::ValuesIn(std::vector<CliCase>{
        extract("absent_field", {"low.pdb"}, low, length_line("2LOWa", 3), {{"2LOWa.d", low_a}}),
        extract("empty_field", {"low.pdb:"}, low, length_line("2LOWa", 3), {{"2LOWa.d", low_a}}),
        fails("typed_letter_is_upper_cased", {"--extract", "low.pdb:a"}, low,
              "WARNING: Empty chain! PDB file: low.pdb, Chain ID: A!\n"),
        extract("kth_chain_as_the_file_spells_it", {"low.pdb:#2"}, low, length_line("2LOWb", 2),
                {{"2LOWb.d", low_b}}),
        extract("first_and_second_chain", {"low.pdb:#1", "low.pdb:#2"}, low,
                length_line("2LOWa", 3) + length_line("2LOWb", 2),
                {{"2LOWa.d", low_a}, {"2LOWb.d", low_b}}),
        extract("hash_zero_is_the_first", {"low.pdb:#0"}, low, length_line("2LOWa", 3),
                {{"2LOWa.d", low_a}}),
        extract("kth_chain_with_range", {"low.pdb:#2:5"}, low, length_line("2LOWb", 1),
                {{"2LOWb.d", curve_coordinates(1, 1, 5.0)}}),
        fails("kth_chain_past_the_last", {"--extract", "low.pdb:#3"}, low,
              "ERROR: Can not find valid chain in PDB file low.pdb!\n"),
        {"pocket_chain_field",
         {"--nologo", "--pocket", "--extract", "low.poc:1:#2"},
         {{"low.poc", lower_case_pockets()}},
         length_line("POC", 2),
         "",
         0,
         {{"POC.d", kirv_test::coordinate_file({{4.0, 5.0, 6.0}, {7.0, 8.0, 9.5}})}}},
    }),
    kirv_test::row_name);

// The ATOM records of a text, cut to their first columns.
std::vector<std::string> atom_records(const std::string& text, size_t columns) {
  std::vector<std::string> records;
  for (const std::string& line : kirv_test::split_lines(text)) {
    if (line.compare(0, 6, "ATOM  ") == 0) records.push_back(line.substr(0, columns));
  }
  return records;
}

// The text between "MODEL" record number model and the next "ENDMDL".
std::string model_text(const std::string& pdb, int model) {
  const std::string start = kirv_test::format("MODEL     %4d", model);
  const size_t from = pdb.find(start);
  if (from == std::string::npos) return "";
  const size_t to = pdb.find("ENDMDL", from);
  return pdb.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Both lower-case chains of one file, aligned and written with every atom:
// model 1 holds chain a's atoms (moved), model 2 chain b's as they are.
TEST(LowerCaseChainsAligned, ModelsHoldTheAtomsOfTheFileChains) {
  kirv_test::WorkDir dir;
  dir.write("low.pdb", lower_case_chains());
  const kirv_test::RunResult result = kirv_test::run_kirv(
      {"--nologo", "-d", "3", "--output-pdb", "r.pdb", "low.pdb:#1", "low.pdb:#2"}, dir);
  ASSERT_EQ(result.status, 0) << result.err;
  // Chains of 3 and 2 residues are too short for the local-structure weights.
  const std::string too_short =
      " residues: too short for the local-structure weights, nothing may be aligned!\n";
  EXPECT_EQ(result.err, "WARNING: Chain low.pdb:#1 has only 3" + too_short +
                            "WARNING: Chain low.pdb:#2 has only 2" + too_short);
  EXPECT_NE(result.out.find("PairAlign: low.pdb:#1 (size=3) vs low.pdb:#2 (size=2)\n"),
            std::string::npos)
      << result.out;

  const std::vector<std::string> input = atom_records(lower_case_chains(), 54);
  ASSERT_EQ(input.size(), 15u);
  const std::string pdb = dir.read("r.pdb");
  // Serial, atom, residue, chain and residue number of chain a's 9 atoms.
  std::vector<std::string> chain_a;
  for (size_t i = 0; i < 9; ++i) chain_a.push_back(input[i].substr(0, 26));
  EXPECT_EQ(atom_records(model_text(pdb, 1), 26), chain_a);
  // Chain b's 6 atoms unmoved, coordinates included.
  EXPECT_EQ(atom_records(model_text(pdb, 2), 54),
            std::vector<std::string>(input.begin() + 9, input.end()));
}

// ---- Chain identifier bytes -------------------------------------------------

// Every byte of column 22 names a chain of its own: the default chain, "#k"
// and the typed byte select it, and it is written back in column 22 of the
// PDB result. The file's first chain (the byte under test) has 12 residues,
// its second 10; the other input has 14.
struct ChainByteCase {
  std::string name;
  unsigned char first;   // identifier of the file's first chain
  unsigned char second;  // identifier of its second chain
  std::string field;     // the chain field as typed, ":" included; may be empty
  bool pocket;           // pocket inputs ("f.poc:1" + field) instead of PDB
  int size;              // residues selected (12: first chain, 10: second), 0: refused
  std::string err;       // standard error of a refused run
};

std::ostream& operator<<(std::ostream& out, const ChainByteCase& c) { return out << c.name; }

// The two chains with N, CA and C atoms per residue (PDB) or one atom per
// residue in pocket 1 (pocket file).
std::string two_chain_file(const ChainByteCase& c) {
  const char first = static_cast<char>(c.first);
  const char second = static_cast<char>(c.second);
  if (!c.pocket) {
    int serial = 1;
    return pdb_header("1CHN") + kirv_test::backbone_chain(first, 1, 12, serial) +
           kirv_test::backbone_chain(second, 1, 10, serial, 5.0) + kirv_test::record("END");
  }
  std::string text;
  for (int i = 0; i < 22; ++i) {
    double x, y, z;
    kirv_test::curve_point(i % 12, x, y, z);
    text += pocket_line(i + 1, " CA ", kirv_test::residue_name_at(i), i < 12 ? first : second,
                        i < 12 ? i + 1 : i - 11, x + (i < 12 ? 0.0 : 5.0), y, z, 1);
  }
  return text;
}

std::string reference_file(bool pocket) {
  if (!pocket) return kirv_test::backbone_protein("2REF", 0.0, 14);
  std::string text;
  for (int i = 0; i < 14; ++i) {
    double x, y, z;
    kirv_test::curve_point(i, x, y, z);
    text += pocket_line(i + 1, " CA ", kirv_test::residue_name_at(i), 'A', i + 1, x, y, z, 1);
  }
  return text;
}

class ChainBytes : public testing::TestWithParam<ChainByteCase> {};

TEST_P(ChainBytes, NameAChainOfTheirOwn) {
  const ChainByteCase& c = GetParam();
  kirv_test::WorkDir dir;
  const std::string input = c.pocket ? "f.poc" : "f.pdb";
  const std::string reference = c.pocket ? "ref.poc:1" : "ref.pdb";
  dir.write(input, two_chain_file(c));
  dir.write(c.pocket ? "ref.poc" : "ref.pdb", reference_file(c.pocket));
  const std::string spec = input + (c.pocket ? ":1" : "") + c.field;
  std::vector<std::string> args = {"--nologo", "-d", "3", "--output-pdb", "r.pdb"};
  if (c.pocket) args.push_back("--pocket");
  args.push_back(spec);
  args.push_back(reference);
  const kirv_test::RunResult result = kirv_test::run_kirv(args, dir);

  if (c.size == 0) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(dir.exists("r.pdb"));
    return;
  }
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string summary =
      "PairAlign: " + spec + " (size=" + std::to_string(c.size) + ") vs " + reference +
      " (size=14)\n";
  EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;

  // Model 1 holds the selected chain's atoms, every one with the chain's
  // byte in column 22, and so does its TER record.
  const unsigned char byte = c.size == 12 ? c.first : c.second;
  const std::string model = model_text(dir.read("r.pdb"), 1);
  int atoms = 0;
  int ters = 0;
  for (const std::string& line : kirv_test::split_lines(model)) {
    const bool atom = line.compare(0, 6, "ATOM  ") == 0;
    const bool ter = line.compare(0, 6, "TER   ") == 0;
    if (!atom && !ter) continue;
    atoms += atom ? 1 : 0;
    ters += ter ? 1 : 0;
    ASSERT_GT(line.size(), 21u) << line;
    EXPECT_EQ(static_cast<unsigned char>(line[21]), byte) << line;
  }
  EXPECT_EQ(atoms, c.pocket ? c.size : 3 * c.size);
  EXPECT_EQ(ters, 1);
}

ChainByteCase pdb_row(const std::string& name, unsigned char first, const std::string& field,
                      int size, unsigned char second = 'B') {
  return {name, first, second, field, false, size, ""};
}

ChainByteCase refused(const std::string& name, unsigned char first, const std::string& field,
                      bool pocket) {
  const std::string file = pocket ? "POC file f.poc" : "PDB file f.pdb";
  return {name, first, 'B', field, pocket, 0,
          "ERROR: Can not find valid chain in " + file + "!\n"};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChainBytes,
    testing::ValuesIn(std::vector<ChainByteCase>{
        pdb_row("letter_by_default", 'A', "", 12),
        pdb_row("letter_typed", 'A', ":A", 12),
        pdb_row("letter_second", 'A', ":#2", 10),
        // A lower-case identifier in the file: the default and #k take it as
        // it is.
        pdb_row("lower_case_by_default", 'a', "", 12),
        pdb_row("lower_case_first", 'a', ":#1", 12),
        pdb_row("blank_by_default", ' ', "", 12),
        pdb_row("blank_typed_as_underscore", ' ', ":_", 12),
        pdb_row("control_byte_by_default", 0x01, "", 12),
        pdb_row("control_byte_typed", 0x01, ":\x01", 12),
        pdb_row("delete_first", 0x7f, ":#1", 12),
        pdb_row("delete_typed", 0x7f, ":\x7f", 12),
        pdb_row("byte_0x80_by_default", 0x80, "", 12),
        pdb_row("byte_0x80_first", 0x80, ":#1", 12),
        pdb_row("byte_0x80_typed", 0x80, ":\x80", 12),
        // 0xe9 is no letter to be upper-cased (to 0xc9, as a Latin-1
        // locale would): typed, it selects itself and not the 0xc9 chain.
        pdb_row("byte_0xe9_typed", 0xe9, ":\xe9", 12, 0xc9),
        pdb_row("byte_0xc9_typed", 0xe9, ":\xc9", 10, 0xc9),
        pdb_row("byte_0xe9_by_default", 0xe9, "", 12, 0xc9),
        // Of a UTF-8 letter typed ("é"), the first byte counts.
        pdb_row("first_byte_of_utf8_letter", 0xc3, ":\xc3\xa9", 12),
        pdb_row("byte_0xfe_by_default", 0xfe, "", 12),
        pdb_row("byte_0xfe_second", 0xfe, ":#2", 10),
        // 0xff is a chain, not "every chain" (which would be 22 residues).
        pdb_row("byte_0xff_by_default", 0xff, "", 12),
        pdb_row("byte_0xff_first", 0xff, ":#1", 12),
        pdb_row("byte_0xff_second", 0xff, ":#2", 10),
        pdb_row("byte_0xff_typed", 0xff, ":\xff", 12),
        pdb_row("second_chain_0xff_typed", 'A', ":\xff", 10, 0xff),
        refused("past_the_last_chain", 0xff, ":#3", false),
        refused("past_the_last_chain_0x80", 0x80, ":#3", false),
        // Pocket inputs read the chain field alike.
        {"pocket_byte_0xff_by_default", 0xff, 'B', "", true, 12, ""},
        {"pocket_byte_0xff_typed", 0xff, 'B', ":\xff", true, 12, ""},
        {"pocket_byte_0x80_by_default", 0x80, 'B', "", true, 12, ""},
        refused("pocket_past_the_last_chain", 0xff, ":#3", true),
    }),
    [](const testing::TestParamInfo<ChainByteCase>& info) { return info.param.name; });

class ResidueRanges : public kirv_test::CliTable {};
TEST_P(ResidueRanges, BoundTheResidueNumbers) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ResidueRanges,
    testing::ValuesIn(std::vector<CliCase>{
        extract("both_bounds", {"1dhf:a:2:4"}, standard, length_line("1DHFA", 3),
                {{"1DHFA.d", chain_a(2, 4)}}),
        extract("empty_chain_field_with_range", {"1dhf::2:4"}, standard,
                length_line("1DHFA", 3), {{"1DHFA.d", chain_a(2, 4)}}),
        extract("empty_lower_bound", {"1dhf:a::3"}, standard, length_line("1DHFA", 3),
                {{"1DHFA.d", chain_a(1, 3)}}),
        extract("zero_lower_bound", {"1dhf:a:0:3"}, standard, length_line("1DHFA", 3),
                {{"1DHFA.d", chain_a(1, 3)}}),
        extract("absent_upper_bound", {"1dhf:a:4"}, standard, length_line("1DHFA", 3),
                {{"1DHFA.d", chain_a(4, 6)}}),
        extract("empty_upper_bound", {"1dhf:a:4:"}, standard, length_line("1DHFA", 3),
                {{"1DHFA.d", chain_a(4, 6)}}),
        extract("negative_bounds", {"1dhf:a:-5:-1"}, standard, length_line("1DHFA", 6),
                {{"1DHFA.d", chain_a()}}),
        extract("bounds_on_the_blank_chain", {"1dhf:_:51:52"}, standard,
                length_line("1DHF_", 2), {{"1DHF_.d", curve_coordinates(1, 2, 10.0)}}),
        extract("fifth_field_ignored", {"1dhf:a:2:3:x"}, standard, length_line("1DHFA", 2),
                {{"1DHFA.d", chain_a(2, 3)}}),
        extract("single_residue", {"1dhf:a:6:6"}, standard, length_line("1DHFA", 1),
                {{"1DHFA.d", chain_a(6, 6)}}),
        fails("upside_down", {"--extract", "1dhf:a:4:2"}, standard,
              "WARNING: Empty chain! PDB file: pdb1dhf.ent, Chain ID: A!\n"),
        fails("outside_the_chain", {"--extract", "1dhf:_:1:10"}, standard,
              "WARNING: Empty chain! PDB file: pdb1dhf.ent, Chain ID:  !\n"),
        // The warning needs level 2; the status stays.
        {"upside_down_at_debug_1", {"-d", "1", "--extract", "1dhf:a:4:2"}, standard, "", "", 1, {}},
        // An empty chain ends the run right after its input: the third
        // input (a missing file) is never opened, nothing is extracted.
        fails("empty_second_of_three", {"--extract", "1dhf:a", "1dhf:a:9", "missing"}, standard,
              "WARNING: Empty chain! PDB file: pdb1dhf.ent, Chain ID: A!\n"),
    }),
    kirv_test::row_name);

// Pocket 1 of chain A holds residues 12, 10, 12, 11 in file order (two
// atoms of residue 12); pocket 2 of chain A residues 5 and 6; chain B has
// residue 30 in pocket 1 and residue 7 in pocket 3.
std::string pockets() {
  return pocket_line(1, " CA ", "ALA", 'A', 12, 1.0, 2.0, 3.0, 1) +
         pocket_line(2, " CB ", "GLY", 'A', 10, 0.5, 0.5, 0.5, 1) +
         pocket_line(3, " O  ", "SER", 'A', 12, 3.0, 4.0, 5.5, 1) +
         pocket_line(4, " N  ", "LEU", 'A', 11, -1.25, 7.0, 8.0, 1) +
         pocket_line(5, " CA ", "VAL", 'A', 5, 10.0, 10.0, 10.0, 2) +
         pocket_line(6, " CA ", "VAL", 'A', 6, 11.0, 11.0, 11.0, 2) +
         pocket_line(7, " CA ", "ASP", 'B', 30, 20.0, 20.0, 20.0, 1) +
         pocket_line(8, " CA ", "LYS", 'B', 7, 30.0, 30.0, 30.0, 3);
}

// Residues 10, 11, 12 of pocket 1 in chain A, as centroids.
const std::string pocket_1 = kirv_test::coordinate_file(
    {{0.5, 0.5, 0.5}, {-1.25, 7.0, 8.0}, {2.0, 3.0, 4.25}});
const std::string pocket_2 = kirv_test::coordinate_file({{10.0, 10.0, 10.0}, {11.0, 11.0, 11.0}});

CliCase pocket(const std::string& name, std::vector<std::string> specs, std::string out,
               const std::string& coordinates, const std::string& file = "site1.poc") {
  std::vector<std::string> args = {"--nologo", "--pocket", "--extract"};
  args.insert(args.end(), specs.begin(), specs.end());
  return {name, args, {{file, pockets()}}, std::move(out), "", 0, {{"POC.d", coordinates}}};
}

CliCase pocket_fails(const std::string& name, const std::string& typed, const std::string& err) {
  return {name, {"--nologo", "-p", "--extract", typed}, {{"site1.poc", pockets()}}, "", err, 1,
          {}};
}

class PocketInputs : public kirv_test::CliTable {};
TEST_P(PocketInputs, SelectThePocket) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, PocketInputs,
    testing::ValuesIn(std::vector<CliCase>{
        pocket("name_completed", {"site1"}, length_line("POC", 3), pocket_1),
        pocket("name_as_typed", {"site1.poc"}, length_line("POC", 3), pocket_1),
        pocket("other_extension_as_typed", {"site1.txt"}, length_line("POC", 3), pocket_1,
               "site1.txt"),
        pocket("empty_specification", {""}, length_line("POC", 3), pocket_1, ".poc"),
        pocket("empty_pocket_field", {"site1:"}, length_line("POC", 3), pocket_1),
        pocket("pocket_zero", {"site1:0"}, length_line("POC", 3), pocket_1),
        pocket("pocket_number", {"site1:2"}, length_line("POC", 2), pocket_2),
        pocket("second_distinct_pocket", {"site1:#2"}, length_line("POC", 2), pocket_2),
        pocket("all_pockets", {"site1:-1"}, length_line("POC", 5),
               kirv_test::coordinate_file({{10.0, 10.0, 10.0},
                                           {11.0, 11.0, 11.0},
                                           {0.5, 0.5, 0.5},
                                           {-1.25, 7.0, 8.0},
                                           {2.0, 3.0, 4.25}})),
        pocket("all_pockets_of_the_second_chain", {"site1:-1:#2"}, length_line("POC", 2),
               kirv_test::coordinate_file({{30.0, 30.0, 30.0}, {20.0, 20.0, 20.0}})),
        pocket("chain_field", {"site1:1:b"}, length_line("POC", 1),
               kirv_test::coordinate_file({{20.0, 20.0, 20.0}})),
        pocket("fourth_field_ignored", {"site1.poc:2:a:20"}, length_line("POC", 2), pocket_2),
        pocket_fails("pocket_not_in_the_file", "site1:7",
                     "WARNING: Empty pocket chain! Pocket file: site1.poc, Pocket ID: 7!\n"),
        pocket_fails("kth_pocket_beyond", "site1:#4",
                     "ERROR: Can not find valid pocket in POC file site1.poc!\n"),
        pocket_fails("pocket_below_minus_one", "site1:-3",
                     "ERROR: Can not find valid pocket in POC file site1.poc!\n"),
        pocket_fails("kth_chain_beyond", "site1:1:#3",
                     "ERROR: Can not find valid chain in POC file site1.poc!\n"),
        pocket_fails("missing_file", "site2", "ERROR: Can not open the file: site2.poc\n\n"),
        // Every pocket chain is named POC: two pockets would share POC.d.
        {"several_pockets_share_a_name",
         {"--nologo", "-p", "--extract", "site1", "site1:2"},
         {{"site1.poc", pockets()}},
         "",
         "ERROR: Inputs site1 and site1:2 would both be extracted to the file POC.d: extract them "
         "one at a time, in different folders!\n",
         1,
         {}},
        // The short form of the switch after one dash, the long one after two.
        {"long_switch", {"--nologo", "--pocket", "--extract", "site1"}, {{"site1.poc", pockets()}},
         length_line("POC", 3), "", 0, {{"POC.d", pocket_1}}},
    }),
    kirv_test::row_name);

// ---- Serial numbers past 99999 ----------------------------------------------

const char* const kHpv = "/usr/share/pymol/data/tut/1hpv.pdb";

// value (100000 or more) in hybrid-36 with capitals: "A0000" is 100000.
std::string hybrid36(int value) {
  int number = value - 100000 + 10 * 36 * 36 * 36 * 36;
  std::string text(5, '0');
  for (int i = 4; i >= 0; --i, number /= 36) {
    const int digit = number % 36;
    text[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  return text;
}

// 1hpv with the serial numbers of every ATOM and HETATM record of chain A
// from residue 50 on given by serial_of(the decimal serial), as a file of
// more than 99999 atoms numbers them.
template <typename Serial>
std::string hpv_with_serials(Serial serial_of) {
  std::string out;
  for (std::string line : kirv_test::split_lines(kirv_test::read_file(kHpv))) {
    const bool atom = line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0;
    if (atom && line[21] == 'A' && std::atoi(line.substr(22, 4).c_str()) >= 50) {
      line.replace(6, 5, serial_of(std::atoi(line.substr(6, 5).c_str())));
    }
    out += line + "\n";
  }
  return out;
}

struct HpvRun {
  kirv_test::RunResult result;
  std::string pdb;  // the PDB result file, if one was written
};

HpvRun run_on(const std::string& text, const std::vector<std::string>& args) {
  kirv_test::WorkDir dir;
  dir.write("h.pdb", text);
  HpvRun run;
  run.result = kirv_test::run_kirv(args, dir);
  if (dir.exists("r.pdb")) run.pdb = dir.read("r.pdb");
  return run;
}

// The chain keeps every residue, the alignment is that of the decimal
// file, and the result file writes the serials in hybrid-36 again, in
// their five columns.
TEST(LargeSerials, KeepEveryAtomAndAreWrittenBackInTheirColumns) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  const std::string decimal = kirv_test::read_file(kHpv);
  const std::string hybrid = hpv_with_serials([](int s) { return hybrid36(100000 + s); });
  const std::string starred = hpv_with_serials([](int) { return std::string("*****"); });

  for (const std::string& text : {decimal, hybrid, starred}) {
    const HpvRun run = run_on(text, {"--nologo", "--extract", "h.pdb:A"});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, "Length of the protein chain 1HPVA is 99\n");
  }

  const std::vector<std::string> align = {"--nologo", "--output-pdb", "r.pdb", "h.pdb:A",
                                          "h.pdb:B"};
  const HpvRun plain = run_on(decimal, align);
  const HpvRun large = run_on(hybrid, align);
  EXPECT_EQ(plain.result.status, 0);
  EXPECT_EQ(large.result.out, plain.result.out);
  EXPECT_EQ(large.result.err, plain.result.err);

  const std::vector<std::string> plain_lines = kirv_test::split_lines(plain.pdb);
  const std::vector<std::string> large_lines = kirv_test::split_lines(large.pdb);
  ASSERT_EQ(large_lines.size(), plain_lines.size());
  int changed = 0;
  for (size_t i = 0; i < plain_lines.size(); ++i) {
    const std::string& p = plain_lines[i];
    const std::string& l = large_lines[i];
    ASSERT_EQ(l.size(), p.size()) << l;
    if (l == p) continue;
    // only the serial differs: the hybrid-36 text of 100000 + the serial
    const bool ter = p.compare(0, 6, "TER   ") == 0;
    ASSERT_TRUE(p.compare(0, 6, "ATOM  ") == 0 || ter) << p;
    EXPECT_EQ(l.substr(0, 6) + l.substr(11), p.substr(0, 6) + p.substr(11));
    EXPECT_EQ(l.substr(6, 5), hybrid36(100000 + std::atoi(p.substr(6, 5).c_str())));
    ++changed;
  }
  // the atoms of chain A from residue 50 on, and the TER line of chain A
  EXPECT_GT(changed, 350);
}

// The last five-column serial, "zzzzz", is written as it is; the serials
// read past it (a "*****" after it is the one before plus 1) no five columns
// hold, so they are written as "*****". Every record keeps its columns and
// the result reads back, with the same atoms.
TEST(LargeSerials, PastTheLastFiveColumnValueAreStarred) {
  kirv_test::WorkDir dir;
  int serial = 1;
  std::string chain_a;
  int atom = 0;
  for (std::string line :
       kirv_test::split_lines(kirv_test::backbone_chain('A', 1, 12, serial, 0.0))) {
    // "zzzzy", "zzzzz", then "*****" for the rest
    line.replace(6, 5, atom == 0 ? "zzzzy" : atom == 1 ? "zzzzz" : "*****");
    ++atom;
    chain_a += line + "\n";
  }
  serial = 1;
  dir.write("a.pdb", pdb_header("1AAA") + chain_a);
  dir.write("b.pdb", pdb_header("2BBB") + kirv_test::backbone_chain('A', 1, 12, serial, 2.0));

  const kirv_test::RunResult run =
      kirv_test::run_kirv({"--nologo", "-d", "2", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> serials;
  for (const std::string& line : kirv_test::split_lines(dir.read("r.pdb"))) {
    EXPECT_EQ(line.size(), 80u) << line;
    if (line.compare(0, 6, "ENDMDL") == 0) break;  // model 1: chain A
    if (line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "TER   ") == 0) {
      serials.push_back(line.substr(0, 11));
    }
  }
  ASSERT_EQ(serials.size(), 37u);
  EXPECT_EQ(serials[0], "ATOM  zzzzy");
  EXPECT_EQ(serials[1], "ATOM  zzzzz");
  for (size_t i = 2; i < 36; ++i) EXPECT_EQ(serials[i], "ATOM  *****") << i;
  EXPECT_EQ(serials[36], "TER   *****");

  // Model 1 reads back: chain A moved onto chain B, every residue of it
  // (the result's HEADER gives no identifier code).
  const kirv_test::RunResult back =
      kirv_test::run_kirv({"--nologo", "--extract", "r.pdb:A"}, dir);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(back.out, "Length of the protein chain     A is 12\n");
}

// ---- Pipes --------------------------------------------------------------------

// Inputs, the solution file and the configuration file may be pipes: named
// pipes (FIFOs) and process substitution are read like files. (A structure
// input needs a "." in its name, or it is taken for a code.)
TEST(Pipes, AreReadLikeFiles) {
  kirv_test::WorkDir dir;
  int serial = 1;
  dir.write("a.pdb", pdb_header("1AAA") + kirv_test::backbone_chain('A', 1, 12, serial, 0.0));
  dir.write("b.pdb", pdb_header("2BBB") + kirv_test::backbone_chain('A', 1, 12, serial, 2.0));
  dir.write("s.sol", "[Alignment]\n 0 1 2 3 4 5 6 7 8 9 10 11\n");
  ASSERT_EQ(::mkfifo(dir.file("a.fifo.pdb").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("b.fifo.pdb").c_str(), 0600), 0);
  dir.write("run.sh",
            "cat a.pdb > a.fifo.pdb &\n"
            "cat b.pdb > b.fifo.pdb &\n"
            "'" KIRV_BINARY "' --nologo -c <(printf 'lambda = 6\\n') --evaluate <(cat s.sol) "
            "a.fifo.pdb:A b.fifo.pdb > out.txt 2> err.txt\n"
            "echo $? > status.txt\n"
            "kill %1 %2 2> /dev/null\n"
            "wait\n");
  const std::string command = "cd '" + dir.path() + "' && bash run.sh";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("err.txt"), "");
  EXPECT_EQ(dir.read("out.txt"),
            "PairAlign: a.fifo.pdb:A (size=12) vs b.fifo.pdb (size=12)\n"
            "\tAligned = 12, RMSD = 0.000000\n\tBreak/Permutation = 0/0, SeqId = 1.000\n");
}

}  // namespace
