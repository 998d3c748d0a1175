// Bad input through the whole program: files that cannot be read or hold
// the wrong thing, odd lines and numbers, tiny chains, impossible
// selections, broken solution files, outputs that cannot be written, and odd
// option values. Every row gives the exit status, both streams and the files
// left behind. On top of what each row says, every run must end by itself
// with status 0 or 1 (never by a signal), and a run that ends with status 1
// at the default message level must say why on standard error.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"

namespace {

using kirv_test::any;
using kirv_test::CliCase;
using kirv_test::FileList;
using kirv_test::lit;
using kirv_test::Pattern;
using kirv_test::WorkDir;

// ---- Fixtures -------------------------------------------------------------

std::string protein(const std::string& code, double shift = 0.0, int count = 16) {
  return kirv_test::backbone_protein(code, shift, count);
}

// Chain A residues 1-4 in pocket 1 and residues 3-5 in pocket 2, each
// residue with two atoms.
std::string pocket_file() {
  std::string text;
  int serial = 1;
  for (int pocket = 1; pocket <= 2; ++pocket) {
    for (int r = pocket == 1 ? 1 : 3; r <= (pocket == 1 ? 4 : 5); ++r) {
      double x, y, z;
      kirv_test::curve_point(r, x, y, z);
      text += kirv_test::pocket_line(serial++, " CA ", "ALA", 'A', r, x, y, z, pocket);
      text += kirv_test::pocket_line(serial++, " CB ", "ALA", 'A', r, x + 1.0, y, z, pocket);
    }
  }
  return text;
}

// Every line of text passed through change (the line without its "\n").
std::string each_line(const std::string& text,
                      const std::function<std::string(std::string)>& change) {
  std::string out;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += change(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

// The text with columns [first, first + replacement length) of line number
// `line` (from 0) replaced.
std::string with_columns(std::string text, int line, int first, const std::string& replacement) {
  std::string::size_type pos = 0;
  for (int i = 0; i < line; ++i) pos = text.find('\n', pos) + 1;
  text.replace(pos + static_cast<size_t>(first) - 1, replacement.size(), replacement);
  return text;
}

const std::string chain_a = protein("1AAA");
const std::string chain_b = protein("2BBB", 3.0);
const FileList pair = {{"a.pdb", chain_a}, {"b.pdb", chain_b}};

FileList with(FileList files, const std::string& name, const std::string& content) {
  files.push_back({name, content});
  return files;
}

// What a solution file for a.pdb and b.pdb holds, section by section.
const std::string abstract_section =
    "[Abstact]\nAlignment result of a.pdb AND b.pdb\n\n[Result]\n 0.000000 16\n\n";
const std::string alignment_section =
    "[Alignment]\n   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15\n\n";
const std::string translation_section = "[Translation]\n 3.000000 0.000000 0.000000\n\n";
const std::string rotation_section =
    "[Rotation]\n 1.000000 0.000000 0.000000\n 0.000000 1.000000 0.000000\n"
    " 0.000000 0.000000 1.000000\n\n";
const std::string good_solution =
    abstract_section + alignment_section + translation_section + rotation_section;

// The coordinate lines of residues [from, from + count) of the chains above
// (the coordinate file without its count line).
std::string rows_of(int from, int count, double shift = 0.0) {
  const std::string text = kirv_test::curve_coordinates(from, count, shift);
  return text.substr(text.find('\n') + 1);
}

// The coordinate file of pocket 2 of pocket_file(): one centroid of the two
// atoms (as written, to three decimals) per residue.
std::string pocket_2_coordinates() {
  std::string text = "3\n";
  for (int r = 3; r <= 5; ++r) {
    double x, y, z;
    kirv_test::curve_point(r, x, y, z);
    // the two atoms differ only in x
    const double ca_x = std::round(x * 1000.0) / 1000.0;
    const double cb_x = std::round((x + 1.0) * 1000.0) / 1000.0;
    text += kirv_test::format("%8.3f %8.3f %8.3f\n", (ca_x + cb_x) / 2, y, z);
  }
  return text;
}

std::string length_line(const std::string& name, int count) {
  return "Length of the protein chain " + name + " is " + std::to_string(count) + "\n";
}

// The summary of a pairwise result.
std::string summary(const std::string& a, int size_a, const std::string& b, int size_b,
                    const std::string& body) {
  return "PairAlign: " + a + " (size=" + std::to_string(size_a) + ") vs " + b +
         " (size=" + std::to_string(size_b) + ")\n" + body;
}
const std::string exact_16 = summary("a.pdb", 16, "b.pdb", 16,
                                     "\tAligned = 16, RMSD = 0.000000\n"
                                     "\tBreak/Permutation = 0/0, SeqId = 1.000\n");
// Nothing aligned: the sequence identity is 0 divided by 0.
const Pattern nothing_aligned =
    any() + lit("PairAlign: a.pdb (size=16) vs b.pdb (size=16)\n\tAligned = 0, RMSD = 0.000000\n"
                "\tBreak/Permutation = 0/0, SeqId = ") +
    any() + lit("nan\n");
// The search's lines and then the exact result of the two chains.
const Pattern search_then_exact_16 = any() + lit("=\n" + exact_16);

// The warning for a chain too short for the local-structure weights.
std::string short_chain(const std::string& input, int count) {
  return kirv_test::too_short_warning("Chain", input, count);
}

const std::string svd_failure =
    "Numerical Recipes run-time error...\nno convergence in 30 svdcmp iterations\n"
    "...now exiting to system...\n";

// ---- The runner -------------------------------------------------------------

struct BadInput {
  CliCase row;
  // Symbolic links (name -> target) made beside the files before the run.
  FileList links = {};
};

std::ostream& operator<<(std::ostream& stream, const BadInput& input) {
  return stream << input.row.name;
}

std::string row_name(const testing::TestParamInfo<BadInput>& info) {
  std::string name = info.param.row.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

bool quiets_errors(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if ((args[i] == "-d" || args[i] == "--debug") && std::atoi(args[i + 1].c_str()) < 2) {
      return true;
    }
  }
  return false;
}

void check(const BadInput& input) {
  const CliCase& row = input.row;
  WorkDir dir;
  for (const auto& file : row.files) dir.write(file.first, file.second);
  for (const auto& link : input.links) dir.link(link.second, link.first);
  const kirv_test::RunResult result = kirv_test::run_kirv(row.args, dir);

  EXPECT_TRUE(result.status == 0 || result.status == 1)
      << "the run did not end by itself: status " << result.status;
  if (result.status == 1 && !quiets_errors(row.args)) {
    EXPECT_NE(result.err, "") << "status 1 without a word on standard error";
  }

  EXPECT_EQ(result.status, row.status);
  if (!row.out_match.empty()) {
    EXPECT_TRUE(row.out_match.matches(result.out))
        << "standard output:\n[" << result.out << "]\ndoes not match:\n["
        << row.out_match.describe() << "]";
  } else {
    EXPECT_EQ(result.out, row.out);
  }
  if (!row.err_match.empty()) {
    EXPECT_TRUE(row.err_match.matches(result.err))
        << "standard error:\n[" << result.err << "]\ndoes not match:\n["
        << row.err_match.describe() << "]";
  } else {
    EXPECT_EQ(result.err, row.err);
  }

  // The files afterwards: the ones made for the run (unchanged unless listed
  // as rewritten), the links, and exactly the expected new ones.
  std::set<std::string> expected;
  for (const auto& file : row.files) expected.insert(file.first);
  for (const auto& link : input.links) expected.insert(link.first);
  for (const auto& file : row.after) {
    expected.insert(file.first);
    ASSERT_TRUE(dir.exists(file.first)) << "missing file " << file.first;
    if (file.second != kirv_test::any_content) {
      EXPECT_EQ(dir.read(file.first), file.second) << "file " << file.first;
    }
  }
  for (const auto& file : row.file_match) {
    expected.insert(file.first);
    ASSERT_TRUE(dir.exists(file.first)) << "missing file " << file.first;
    EXPECT_TRUE(file.second.matches(dir.read(file.first)))
        << "file " << file.first << ":\n[" << dir.read(file.first) << "]\ndoes not match:\n["
        << file.second.describe() << "]";
  }
  for (const std::string& name : dir.files()) {
    EXPECT_EQ(expected.count(name), 1u) << "unexpected file " << name;
  }
  for (const auto& file : row.files) {
    bool rewritten = false;
    for (const auto& later : row.after) rewritten = rewritten || later.first == file.first;
    for (const auto& later : row.file_match) rewritten = rewritten || later.first == file.first;
    if (!rewritten && dir.exists(file.first)) {
      EXPECT_EQ(dir.read(file.first), file.second) << "input file " << file.first << " changed";
    }
  }
}

// Row makers. Every run is without the logo.
std::vector<std::string> quiet(std::vector<std::string> args) {
  args.insert(args.begin(), "--nologo");
  return args;
}

BadInput fails(const std::string& name, std::vector<std::string> args, FileList files,
               std::string err, std::string out = "", FileList after = {}) {
  return {{name, quiet(std::move(args)), std::move(files), std::move(out), std::move(err), 1,
           std::move(after)}};
}

BadInput fails_after(const std::string& name, std::vector<std::string> args, FileList files,
                     Pattern out, std::string err, FileList after = {}) {
  CliCase row{name, quiet(std::move(args)), std::move(files), "", std::move(err), 1,
              std::move(after)};
  row.out_match = std::move(out);
  return {row};
}

BadInput runs(const std::string& name, std::vector<std::string> args, FileList files, Pattern out,
              FileList after = {}, std::vector<std::pair<std::string, Pattern>> file_match = {}) {
  CliCase row{name, quiet(std::move(args)), std::move(files), "", "", 0, std::move(after)};
  row.out_match = std::move(out);
  row.file_match = std::move(file_match);
  return {row};
}

BadInput extracts(const std::string& name, std::vector<std::string> args, FileList files,
                  std::string out, FileList after) {
  args.insert(args.begin(), "--extract");
  return {{name, quiet(std::move(args)), std::move(files), std::move(out), "", 0,
           std::move(after)}};
}

class BadInputTable : public testing::TestWithParam<BadInput> {};

// ---- Files that cannot be read, or hold no protein -------------------------

class Unreadable : public BadInputTable {};
TEST_P(Unreadable, EndsWithTheReason) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, Unreadable,
    testing::ValuesIn(std::vector<BadInput>{
        fails("missing_file", {"a.pdb", "missing.pdb"}, pair,
              "ERROR: Can not open the file: missing.pdb\n\n"),
        // The inputs behind a missing file are never opened.
        fails("missing_second_of_three", {"a.pdb", "gone.pdb", "c.pdb"}, pair,
              "ERROR: Can not open the file: gone.pdb\n\n"),
        {{"dangling_link", quiet({"a.pdb", "gone.pdb"}), pair, "",
          "ERROR: Can not open the file: gone.pdb\n\n", 1, {}},
         {{"gone.pdb", "nowhere.pdb"}}},
        {{"link_loop", quiet({"loop.pdb", "b.pdb"}), pair, "",
          "ERROR: Can not open the file: loop.pdb\n\n", 1, {}},
         {{"loop.pdb", "loop.pdb"}}},
        fails("path_through_a_file", {"a.pdb/b.pdb", "b.pdb"}, pair,
              "ERROR: Can not open the file: a.pdb/b.pdb\n\n"),
        fails("missing_pocket_file", {"--pocket", "site", "other"}, {},
              "ERROR: Can not open the file: site.poc\n\n"),
        // A folder opens, but is no file to read.
        fails("directory_as_input", {"dir.pdb", "b.pdb"}, with(pair, "dir.pdb/x", ""),
              "ERROR: Can not read the file dir.pdb: it is a folder!\n"),
        fails("directory_as_pocket_file", {"--pocket", "dir.poc", "x.poc"},
              {{"dir.poc/x", ""}}, "ERROR: Can not read the file dir.poc: it is a folder!\n"),
        {{"link_to_a_directory", quiet({"a.pdb", "up.pdb"}), with(pair, "sub/x", ""), "",
          "ERROR: Can not read the file up.pdb: it is a folder!\n", 1, {}},
         {{"up.pdb", "sub"}}},
        // A file holding a NUL byte is no text file: refused at the first
        // one, also where the stream of them never ends.
        {{"dev_zero_as_input", quiet({"a.pdb", "zero.pdb"}), pair, "",
          "ERROR: Can not read the file zero.pdb: line 1 holds a NUL byte, it is not a text "
          "file!\n", 1, {}},
         {{"zero.pdb", "/dev/zero"}}},
        {{"dev_zero_as_pocket_file", quiet({"-p", "zero.poc", "x.poc"}), {}, "",
          "ERROR: Can not read the file zero.poc: line 1 holds a NUL byte, it is not a text "
          "file!\n", 1, {}},
         {{"zero.poc", "/dev/zero"}}},
        fails("nul_byte_in_a_remark", {"nul.pdb", "b.pdb"},
              with(pair, "nul.pdb",
                   kirv_test::pdb_header("1NUL") + std::string("REMARK   1 \0\n", 14) + chain_a),
              "ERROR: Can not read the file nul.pdb: line 2 holds a NUL byte, it is not a text "
              "file!\n"),
        // The reader stops at END: what follows is never read.
        runs("nul_bytes_after_the_end", {"a.pdb", "tail.pdb"},
             with(pair, "tail.pdb", chain_b + std::string(500, '\0')), any() + lit(summary("a.pdb", 16, "tail.pdb", 16,
                                 "\tAligned = 16, RMSD = 0.000000\n"
                                 "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        fails("empty_file", {"empty.pdb", "b.pdb"}, with(pair, "empty.pdb", ""),
              "ERROR: Can not find valid chain in PDB file empty.pdb!\n"),
        fails("empty_pocket_file", {"-p", "empty.poc", "x.poc"}, {{"empty.poc", ""}},
              "ERROR: Can not find valid chain in POC file empty.poc!\n"),
        fails("only_heteroatoms", {"a.pdb", "het.pdb"},
              with(pair, "het.pdb",
                   kirv_test::pdb_header("1HET") +
                       kirv_test::record("HETATM    1  O   HOH A   1       1.000   1.000   "
                                         "1.000  1.00  0.00") +
                       kirv_test::record("HETATM    2 ZN    ZN A   2       4.000   1.000   "
                                         "1.000  1.00  0.00")),
              "ERROR: Can not find valid chain in PDB file het.pdb!\n"),
        fails("binary_garbage", {"a.pdb", "junk.pdb"},
              with(pair, "junk.pdb",
                   std::string("\x7f" "ELF\x02\x01\x01\0\0\0ATOM\0\xff\xfe", 17) +
                       std::string(300, '\0') + "\x01\x02\n\n\r\r\n"),
              "ERROR: Can not read the file junk.pdb: line 1 holds a NUL byte, it is not a text "
              "file!\n"),
        // Binary bytes other than NUL are text to the reader: lines that
        // name no record.
        fails("binary_garbage_without_nul_bytes", {"a.pdb", "junk.pdb"},
              with(pair, "junk.pdb", std::string("\x7f" "ELF\x02\x01\xff\xfe\n\x80\x01\n", 12)),
              "ERROR: Can not find valid chain in PDB file junk.pdb!\n"),
        // Atoms of another chain only: the chain is empty.
        fails("atoms_but_no_alpha_carbon", {"--extract", "n.pdb"},
              {{"n.pdb", kirv_test::atom_line(1, " N  ", "ALA", 'A', 1, 1.0, 2.0, 3.0)}},
              "WARNING: Empty chain! PDB file: n.pdb, Chain ID: A!\n"),
    }),
    row_name);

// ---- Odd lines: length, line ends, the last line ----------------------------

class OddLines : public BadInputTable {};
TEST_P(OddLines, AreReadAsTheyStand) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OddLines,
    testing::ValuesIn(std::vector<BadInput>{
        // Lines of several hundred characters: the part past the 99th
        // character is passed over.
        extracts("lines_of_300_characters", {"long.pdb"},
                 {{"long.pdb",
                   each_line(chain_a,
                             [](std::string line) { return line + std::string(220, ' '); })}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        // ... even when it looks like a record: no phantom residue, and no
        // end of the file before the atoms.
        extracts("long_line_hiding_a_record", {"hidden.pdb"},
                 {{"hidden.pdb",
                   kirv_test::pdb_header("1HID") + "REMARK   9 " + std::string(88, 'x') +
                       kirv_test::atom_line(7, " CA ", "GLY", 'A', 7, 7.0, 8.0, 9.0) +
                       chain_a.substr(chain_a.find('\n') + 1)}},
                 length_line("1HIDA", 16), {{"1HIDA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("long_line_hiding_an_end", {"end.pdb"},
                 {{"end.pdb",
                   kirv_test::pdb_header("1END") + "REMARK   9 " + std::string(88, 'x') +
                       kirv_test::record("END") + chain_a.substr(chain_a.find('\n') + 1)}},
                 length_line("1ENDA", 16), {{"1ENDA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("long_line_hiding_an_atom_in_a_pocket_file", {"--pocket", "site.poc:2"},
                 {{"site.poc", "REMARK" + std::string(93, ' ') +
                                   kirv_test::pocket_line(1, " CA ", "ALA", 'A', 9, 1.0, 2.0,
                                                          3.0, 2) +
                                   pocket_file()}},
                 length_line("POC", 3), {{"POC.d", pocket_2_coordinates()}}),
        extracts("crlf_line_ends", {"crlf.pdb"},
                 {{"crlf.pdb",
                   each_line(chain_a, [](std::string line) { return line + "\r"; })}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("crlf_pocket_file", {"--pocket", "site.poc:2"},
                 {{"site.poc",
                   each_line(pocket_file(), [](std::string line) { return line + "\r"; })}},
                 length_line("POC", 3), {{"POC.d", pocket_2_coordinates()}}),
        extracts("no_final_line_break", {"last.pdb"},
                 {{"last.pdb", chain_a.substr(0, chain_a.rfind("END") - 1)}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        // Lines cut right after the coordinates.
        extracts("atom_lines_of_exactly_54_columns", {"short.pdb"},
                 {{"short.pdb",
                   each_line(chain_a.substr(0, chain_a.rfind("END")),
                                 [](std::string line) {
                                   return line.compare(0, 4, "ATOM") == 0 ? line.substr(0, 54)
                                                                          : line;
                                 })}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("atom_lines_of_exactly_54_columns_with_crlf", {"short.pdb"},
                 {{"short.pdb",
                   each_line(chain_a.substr(0, chain_a.rfind("END")),
                             [](std::string line) {
                               return line.compare(0, 4, "ATOM") == 0 ? line.substr(0, 54) + "\r"
                                                                      : line;
                             })}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        // CRLF in a solution file: the line ends are blanks to the numbers.
        runs("crlf_solution_file", {"--evaluate", "s.sol", "a.pdb", "b.pdb"},
             with(pair, "s.sol",
                  each_line(good_solution, [](std::string line) { return line + "\r"; })),
             lit(exact_16)),
    }),
    row_name);

// ---- Numbers that do not parse, or are not finite ---------------------------

// The lines of chain_a: 0 is the header, then N, CA, C for each residue, so
// the alpha carbon of residue r (from 1) is line 3 r - 1.
int ca_line(int residue) { return 3 * residue - 1; }

std::string with_ca_x(const std::string& field, int residue = 2) {
  return with_columns(chain_a, ca_line(residue), 31, field);
}

// The error of an ATOM record of x.pdb at a line.
std::string bad_atom(const std::string& file, int line, const std::string& what) {
  return "ERROR: Invalid ATOM record in file " + file + ", line " + std::to_string(line) +
         ": " + what + "\n";
}

std::string bad_x(const std::string& field) {
  return "the x coordinate in columns 31-38, \"" + field + "\", is not a finite number!";
}

class OddNumbers : public BadInputTable {};
TEST_P(OddNumbers, AreReadOrRefusedWithTheirLine) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OddNumbers,
    testing::ValuesIn(std::vector<BadInput>{
        // A coordinate or residue number that is not a number would be read
        // as 0, a residue at the origin: the record is refused with its line
        // (the alpha carbon of residue 2 is on line 6).
        fails("x_not_a_number", {"--extract", "x.pdb"}, {{"x.pdb", with_ca_x("  abc.de")}},
              bad_atom("x.pdb", 6, bad_x("  abc.de"))),
        fails("nan_is_not_a_number", {"--extract", "nan.pdb"}, {{"nan.pdb", with_ca_x("     nan")}},
              bad_atom("nan.pdb", 6, bad_x("     nan"))),
        // Bytes of the file that are not printable are shown by their codes.
        fails("escape_sequence_in_a_coordinate", {"--extract", "esc.pdb"},
              {{"esc.pdb", with_ca_x("\x1b[31m1.0")}},
              bad_atom("esc.pdb", 6, bad_x("\\x1b[31m1.0"))),
        fails("control_and_high_bytes_in_a_residue_number", {"r.pdb", "b.pdb"},
              with(pair, "r.pdb", with_columns(chain_a, ca_line(4), 23, "\t\x7f\xc3\xa9")),
              bad_atom("r.pdb", 12,
                       "the residue number in columns 23-26, \"\\x09\\x7f\\xc3\\xa9\", is not an "
                       "integer!")),
        fails("two_decimal_points", {"x.pdb", "b.pdb"}, with(pair, "x.pdb", with_ca_x("   1.2.3")),
              bad_atom("x.pdb", 6, bad_x("   1.2.3"))),
        fails("letters_after_the_number", {"x.pdb", "b.pdb"},
              with(pair, "x.pdb", with_ca_x("   1e3x ")), bad_atom("x.pdb", 6, bad_x("   1e3x "))),
        fails("blank_y", {"a.pdb", "y.pdb"},
              with(pair, "y.pdb", with_columns(chain_b, ca_line(3), 39, "        ")),
              bad_atom("y.pdb", 9,
                       "the y coordinate in columns 39-46, \"        \", is not a finite number!")),
        fails("z_of_a_pocket_atom", {"-p", "site.poc", "site.poc:2"},
              {{"site.poc", with_columns(pocket_file(), 3, 47, "  -1,5  ")}},
              bad_atom("site.poc", 4,
                       "the z coordinate in columns 47-54, \"  -1,5  \", is not a finite number!")),
        fails("line_cut_inside_the_coordinates", {"a.pdb", "cut.pdb"},
              with(pair, "cut.pdb", with_columns(chain_b, ca_line(2), 42, "\n")),
              bad_atom("cut.pdb", 6, "the record ends before column 54!")),
        fails("pocket_line_cut_inside_the_coordinates", {"-p", "site.poc", "site.poc"},
              {{"site.poc", with_columns(pocket_file(), 3, 42, "\n")}},
              bad_atom("site.poc", 4, "the record ends before column 54!")),
        // Exponents out of range would give infinite coordinates.
        fails("infinite_coordinates", {"--extract", "inf.pdb:A:1:2"},
              {{"inf.pdb", with_ca_x("   1e999")}}, bad_atom("inf.pdb", 6, bad_x("   1e999"))),
        fails("infinite_coordinate_in_an_alignment", {"inf.pdb", "b.pdb"},
              with(pair, "inf.pdb", with_ca_x("  -1e999")), bad_atom("inf.pdb", 6, bad_x("  -1e999"))),
        // Huge but finite: the decomposition fails and says so.
        fails("huge_coordinate_in_an_alignment", {"a.pdb", "huge.pdb"},
              with(pair, "huge.pdb", with_ca_x("  1e300 ")), svd_failure),
        // Large but finite coordinates are aligned like any others.
        runs("far_away_chain", {"a.pdb", "far.pdb"},
             with(pair, "far.pdb",
                  each_line(chain_a,
                            [](std::string line) {
                              if (line.compare(0, 6, "ATOM  ") != 0) return line;
                              return line.substr(0, 46) + "99999.99" + line.substr(54);
                            })),
             any() + lit("PairAlign: a.pdb (size=16) vs far.pdb (size=16)\n\tAligned = ") + any()),
        // Numbers in every form the reader takes: signs, exponents, no
        // decimal point, blanks after them.
        extracts("numbers_in_other_forms", {"f.pdb"},
                 {{"f.pdb", with_columns(with_columns(chain_a, ca_line(1), 23, "  +1"), ca_line(1),
                                         31, " 0.0e0   +2.2910   0    ")}},
                 length_line("1AAAA", 16),
                 {{"1AAAA.d", "16\n   0.000    2.291    0.000\n" + rows_of(1, 15)}}),
        fails("residue_number_not_a_number", {"--extract", "r.pdb:A:1:16"},
              {{"r.pdb", with_columns(chain_a, ca_line(16), 23, "  xx")}},
              bad_atom("r.pdb", 48,
                       "the residue number in columns 23-26, \"  xx\", is not an integer!")),
        fails("residue_number_x1", {"r.pdb", "b.pdb"},
              with(pair, "r.pdb", with_columns(chain_a, ca_line(4), 23, "  x1")),
              bad_atom("r.pdb", 12,
                       "the residue number in columns 23-26, \"  x1\", is not an integer!")),
        // Negative residue numbers are numbers.
        extracts("negative_residue_numbers", {"neg.pdb:A:-3:-2"},
                 {{"neg.pdb",
                   with_columns(with_columns(chain_a, ca_line(1), 23, "  -3"), ca_line(2), 23,
                                "  -2")}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
        // A serial number that is not decimal keeps its atom: the one
        // before plus 1 here.
        extracts("serial_not_a_number", {"s.pdb"},
                 {{"s.pdb", with_columns(chain_a, ca_line(1), 7, "ab  x")}},
                 length_line("1AAAA", 16), {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)}}),
    }),
    row_name);

// The row with the warnings it writes on standard error.
BadInput warned(BadInput input, const std::string& err) {
  input.row.err = err;
  return input;
}

// ---- Chains of one and two residues -----------------------------------------

class TinyChains : public BadInputTable {};
TEST_P(TinyChains, AreAligned) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, TinyChains,
    testing::ValuesIn(std::vector<BadInput>{
        // Shorter than the window of the residue-pair weights, every weight
        // is 0: the search matches nothing and leaves the chains where they
        // are; the report's unit-weight realignment pairs them 3 Å apart.
        warned(runs("one_residue_each", {"one.pdb", "b1.pdb"},
             {{"one.pdb", protein("1ONE", 0.0, 1)}, {"b1.pdb", protein("2ONE", 3.0, 1)}},
             lit("\tInitial solution: 3.000000\n\tScore: 0.000000, Aligned: 0, RMSD: 0.000000\n" +
                 std::string(79, '=') + "\n") +
                 lit(summary("one.pdb", 1, "b1.pdb", 1,
                             "\tAligned = 1, RMSD = 3.000000\n"
                             "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
               short_chain("one.pdb", 1) + short_chain("b1.pdb", 1)),
        warned(runs("two_residues_each", {"two.pdb", "b2.pdb"},
             {{"two.pdb", protein("1TWO", 0.0, 2)}, {"b2.pdb", protein("2TWO", 3.0, 2)}},
             any() + lit(summary("two.pdb", 2, "b2.pdb", 2,
                                 "\tAligned = 2, RMSD = 3.000000\n"
                                 "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
               short_chain("two.pdb", 2) + short_chain("b2.pdb", 2)),
        warned(runs("one_residue_onto_sixteen", {"--sequential-order", "one.pdb", "b.pdb"},
             with(pair, "one.pdb", protein("1ONE", 0.0, 1)),
             any() + lit("PairAlign: one.pdb (size=1) vs b.pdb (size=16)\n") + any() +
                 lit("PostAlign: one.pdb (size=1) vs b.pdb (size=16)\n") + any()),
               short_chain("one.pdb", 1)),
        warned(runs("branch_and_bound_on_two", {"-b", "two.pdb", "b2.pdb"},
             {{"two.pdb", protein("1TWO", 0.0, 2)}, {"b2.pdb", protein("2TWO", 3.0, 2)}},
             any() + lit("PairAlign: two.pdb (size=2) vs b2.pdb (size=2)\n") + any()),
               short_chain("two.pdb", 2) + short_chain("b2.pdb", 2)),
        warned(runs("multiple_of_one_residue_chains", {"one.pdb", "b1.pdb", "c1.pdb"},
             {{"one.pdb", protein("1ONE", 0.0, 1)},
              {"b1.pdb", protein("2ONE", 3.0, 1)},
              {"c1.pdb", protein("3ONE", -2.0, 1)}},
             any() + lit("Multiple Aligned: 0, RMSD: 0.000000\n\n")),
               short_chain("one.pdb", 1) + short_chain("b1.pdb", 1) + short_chain("c1.pdb", 1)),
        warned(runs("evaluate_on_one_residue", {"--evaluate", "s.sol", "one.pdb", "b1.pdb"},
             {{"one.pdb", protein("1ONE", 0.0, 1)},
              {"b1.pdb", protein("2ONE", 3.0, 1)},
              {"s.sol", "[Alignment]\n 0\n"}},
             lit(summary("one.pdb", 1, "b1.pdb", 1,
                         "\tAligned = 1, RMSD = 3.000000\n"
                         "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
               short_chain("one.pdb", 1) + short_chain("b1.pdb", 1)),
    }),
    row_name);

// ---- Selections that find nothing -------------------------------------------

class Selections : public BadInputTable {};
TEST_P(Selections, EndWithTheLoadersWord) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, Selections,
    testing::ValuesIn(std::vector<BadInput>{
        fails("range_upside_down", {"a.pdb:A:20:10", "b.pdb"}, pair,
              "WARNING: Empty chain! PDB file: a.pdb, Chain ID: A!\n"),
        fails("range_beyond_the_chain", {"a.pdb", "b.pdb:a:100"}, pair,
              "WARNING: Empty chain! PDB file: b.pdb, Chain ID: A!\n"),
        fails("chain_past_the_last", {"a.pdb:#2", "b.pdb"}, pair,
              "ERROR: Can not find valid chain in PDB file a.pdb!\n"),

        fails("pocket_below_minus_one", {"--pocket", "site.poc:-2", "site.poc"},
              {{"site.poc", pocket_file()}},
              "ERROR: Can not find valid pocket in POC file site.poc!\n"),
        fails("pocket_minus_int_max", {"--pocket", "site.poc", "site.poc:-2147483648"},
              {{"site.poc", pocket_file()}},
              "ERROR: Can not find valid pocket in POC file site.poc!\n"),
        fails("pocket_past_the_last", {"--pocket", "site.poc:#3", "site.poc"},
              {{"site.poc", pocket_file()}},
              "ERROR: Can not find valid pocket in POC file site.poc!\n"),
        fails("pocket_nobody_has", {"-p", "site.poc:7", "site.poc"}, {{"site.poc", pocket_file()}},
              "WARNING: Empty pocket chain! Pocket file: site.poc, Pocket ID: 7!\n"),
    }),
    row_name);

// ---- Numbers in input specifications ------------------------------------------

std::string not_an_integer(const std::string& input, const std::string& text) {
  return "ERROR: Invalid input specification " + input + ": " + text +
         " is not an integer from -2147483648 to 2147483647!\n";
}

BadInput refuses_input(const std::string& name, std::vector<std::string> args,
                      const std::string& input, const std::string& text) {
  return fails(name, std::move(args), with(pair, "site.poc", pocket_file()),
               not_an_integer(input, text));
}

// Chains A and B of 16 residues each.
std::string two_chains() {
  int serial = 1;
  return kirv_test::pdb_header("2CHN") + kirv_test::backbone_chain('A', 1, 16, serial) +
         kirv_test::backbone_chain('B', 1, 16, serial) + kirv_test::record("END");
}

class InputNumbers : public BadInputTable {};
TEST_P(InputNumbers, AreReadOrRefused) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, InputNumbers,
    testing::ValuesIn(std::vector<BadInput>{
        // A field read as a number holds an optional "-" and digits in the
        // range of int; anything else would be read as some other number
        // (1x as 82, x as 72, 4294967298 as 2). Every input is checked
        // before any file is read.
        refuses_input("start_with_a_letter", {"a.pdb:A:1x", "b.pdb"}, "a.pdb:A:1x", "1x"),
        refuses_input("start_not_a_number", {"a.pdb:A:x:20", "b.pdb"}, "a.pdb:A:x:20", "x"),
        refuses_input("end_not_a_number", {"a.pdb", "b.pdb:A:1:2O"}, "b.pdb:A:1:2O", "2O"),
        refuses_input("start_with_plus", {"a.pdb:A:+5", "b.pdb"}, "a.pdb:A:+5", "+5"),
        refuses_input("start_with_a_blank", {"a.pdb:A: 5", "b.pdb"}, "a.pdb:A: 5", " 5"),
        refuses_input("start_a_lone_minus", {"a.pdb:A:-", "b.pdb"}, "a.pdb:A:-", "-"),
        refuses_input("start_past_int", {"a.pdb:A:2147483648", "b.pdb"}, "a.pdb:A:2147483648",
                     "2147483648"),
        refuses_input("end_below_int", {"a.pdb:A:1:-2147483649", "b.pdb"},
                     "a.pdb:A:1:-2147483649", "-2147483649"),
        refuses_input("chain_count_2_to_the_32_plus_2", {"a.pdb:#4294967298", "b.pdb"},
                     "a.pdb:#4294967298", "4294967298"),
        refuses_input("chain_count_of_eleven_digits", {"a.pdb:#99999999999", "b.pdb"},
                     "a.pdb:#99999999999", "99999999999"),
        refuses_input("chain_count_not_a_number", {"a.pdb:#B", "b.pdb"}, "a.pdb:#B", "B"),
        refuses_input("chain_count_a_lone_minus", {"a.pdb:#-", "b.pdb"}, "a.pdb:#-", "-"),
        refuses_input("pocket_id_not_a_number", {"-p", "site.poc:x", "site.poc"}, "site.poc:x", "x"),
        refuses_input("pocket_id_far_below_minus_one", {"-p", "site.poc", "site.poc:-99999999999"},
                     "site.poc:-99999999999", "-99999999999"),
        refuses_input("pocket_count_not_a_number", {"-p", "site.poc:#2x", "site.poc"},
                     "site.poc:#2x", "2x"),
        refuses_input("pocket_chain_count_not_a_number", {"-p", "site.poc:1:#a", "site.poc"},
                     "site.poc:1:#a", "a"),
        // Refused before the first file is opened, and with the file name
        // read as written.
        fails("refused_before_reading", {"missing.pdb", "gone.pdb:A:1:x"}, {},
              not_an_integer("gone.pdb:A:1:x", "x")),
        // Fields that keep their meaning: empty and 0 are open, negative
        // numbers too; only the first character of a chain counts; fields
        // beyond the form are not looked at.
        extracts("open_ranges", {"a.pdb:A::", "b.pdb:a:0:0", "c.pdb::-5:-1"},
                 {{"a.pdb", chain_a}, {"b.pdb", chain_b}, {"c.pdb", protein("3CCC")}},
                 length_line("1AAAA", 16) + length_line("2BBBA", 16) + length_line("3CCCA", 16),
                 {{"1AAAA.d", kirv_test::curve_coordinates(0, 16)},
                  {"2BBBA.d", kirv_test::curve_coordinates(0, 16, 3.0)},
                  {"3CCCA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("range_and_fifth_field", {"a.pdb:ab:-2147483648:3:x"}, {{"a.pdb", chain_a}},
                 length_line("1AAAA", 3), {{"1AAAA.d", kirv_test::curve_coordinates(0, 3)}}),
        extracts("second_chain_with_a_range", {"two.pdb:#2:0:5"}, {{"two.pdb", two_chains()}},
                 length_line("2CHNB", 5), {{"2CHNB.d", kirv_test::curve_coordinates(0, 5)}}),
        extracts("first_chain_by_a_lone_hash", {"two.pdb:#"}, {{"two.pdb", two_chains()}},
                 length_line("2CHNA", 16), {{"2CHNA.d", kirv_test::curve_coordinates(0, 16)}}),
        extracts("first_chain_by_count_0", {"two.pdb:#0::007"}, {{"two.pdb", two_chains()}},
                 length_line("2CHNA", 7), {{"2CHNA.d", kirv_test::curve_coordinates(0, 7)}}),
        fails("chain_count_negative", {"two.pdb:#-1", "a.pdb"}, {{"two.pdb", two_chains()}},
              "ERROR: Can not find valid chain in PDB file two.pdb!\n"),
        extracts("every_pocket", {"-p", "site.poc:-1"}, {{"site.poc", pocket_file()}},
                 length_line("POC", 5), {{"POC.d", kirv_test::any_content}}),
        extracts("second_pocket_and_a_fourth_field", {"-p", "site.poc:#2:A:x"},
                 {{"site.poc", pocket_file()}}, length_line("POC", 3),
                 {{"POC.d", pocket_2_coordinates()}}),
        extracts("empty_pocket_field", {"-p", "site.poc::"}, {{"site.poc", pocket_file()}},
                 length_line("POC", 4), {{"POC.d", kirv_test::any_content}}),
    }),
    row_name);

// ---- Solution files: truncated, garbage, huge values ------------------------

BadInput evaluates(const std::string& name, const std::string& solution, Pattern out,
                   const char* mode = "--evaluate") {
  return runs(name, {mode, "s.sol", "a.pdb", "b.pdb"}, with(pair, "s.sol", solution),
              std::move(out));
}

BadInput refuses(const std::string& name, const std::string& solution, const std::string& err) {
  return fails(name, {"--evaluate", "s.sol", "a.pdb", "b.pdb"}, with(pair, "s.sol", solution),
               err);
}

class SolutionFiles : public BadInputTable {};
TEST_P(SolutionFiles, AreReadOrRefused) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, SolutionFiles,
    testing::ValuesIn(std::vector<BadInput>{
        fails("solution_missing", {"--evaluate", "none.sol", "a.pdb", "b.pdb"}, pair,
              "ERROR: Can not open the file: none.sol\n\n"),
        fails("solution_is_a_directory", {"--improve", "dir.sol", "a.pdb", "b.pdb"},
              with(pair, "dir.sol/x", ""), "ERROR: Can not read the file dir.sol: it is a folder!\n"),
        {{"solution_is_dev_zero", quiet({"--evaluate", "zero.sol", "a.pdb", "b.pdb"}), pair, "",
          "ERROR: Can not read the file zero.sol: line 1 holds a NUL byte, it is not a text "
          "file!\n", 1, {}},
         {{"zero.sol", "/dev/zero"}}},
        {{"improve_dev_zero", quiet({"--improve", "zero.sol", "a.pdb", "b.pdb"}), pair, "",
          "ERROR: Can not read the file zero.sol: line 1 holds a NUL byte, it is not a text "
          "file!\n", 1, {}},
         {{"zero.sol", "/dev/zero"}}},
        refuses("nul_byte_in_the_rotation",
                good_solution.substr(0, good_solution.size() - 3) + std::string(1, '\0'),
                "ERROR: Can not read the file s.sol: line 16 holds a NUL byte, it is not a text "
                "file!\n"),
        refuses("solution_empty", "", "ERROR: Translation matrix is missing!\n"),
        refuses("truncated_in_the_abstract", "[Abstact]\nAlignment res",
                "ERROR: Translation matrix is missing!\n"),
        refuses("truncated_in_a_tag", abstract_section + "[Alignm",
                "ERROR: Translation matrix is missing!\n"),
        // The entries not read stay unaligned; the rest decides.
        evaluates("truncated_in_the_alignment",
                  abstract_section + "[Alignment]\n   0   1   2   3   4   5   6   7",
                  lit(exact_16)),
        refuses("truncated_in_the_translation", abstract_section + "[Translation]\n 3.0000",
                "ERROR: Rotation matrix is missing!\n"),
        refuses("truncated_in_the_rotation_tag",
                abstract_section + translation_section + "[Rot",
                "ERROR: Rotation matrix is missing!\n"),
        // The rotation's missing entries keep the identity's values.
        evaluates("truncated_in_the_rotation",
                  translation_section + "[Rotation]\n 1.000000 0.000000 0.000000\n 0.0",
                  lit(exact_16)),
        evaluates("truncated_after_the_alignment",
                  abstract_section + alignment_section + "[Translation]\n 3.0", lit(exact_16)),
        // An alignment entry that is not an integer is refused as written;
        // before, the entries stopped there and the rest stayed unaligned.
        refuses("garbage_alignment", "[Alignment]\n x y z\n" + translation_section,
                "ERROR: Invalid alignment in solution file s.sol: entry 0, x, is not an integer!\n"),
        refuses("alignment_entry_with_an_exponent",
                "[Alignment]\n   0   1 1e3   3\n" + translation_section + rotation_section,
                "ERROR: Invalid alignment in solution file s.sol: entry 2, 1e3, is not an "
                "integer!\n"),
        refuses("alignment_entry_with_a_decimal_point", "[Alignment]\n   0   5.5\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 1, 5.5, is not an "
                "integer!\n"),
        refuses("alignment_entry_in_hex", "[Alignment]\n 0x1\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 0, 0x1, is not an "
                "integer!\n"),
        refuses("alignment_entry_a_lone_minus", "[Alignment]\n 0 1 - 1\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 2, -, is not an "
                "integer!\n"),
        refuses("alignment_entry_abc_of_sixty_letters",
                "[Alignment]\n 0 abc" + std::string(57, 'c') + "\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 1, abc" +
                    std::string(37, 'c') + "..., is not an integer!\n"),
        // Fewer entries, then the next section: the rest stays unaligned.
        evaluates("alignment_shorter_than_chain_a_then_a_section",
                  "[Alignment]\n 0 1 2 -1 -1 5\n[Translation]\n 9 9 9\n",
                  lit(summary("a.pdb", 16, "b.pdb", 16,
                              "\tAligned = 16, RMSD = 0.000000\n"
                              "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        evaluates("alignment_entries_with_signs_and_zeros",
                  "[Alignment]\n +0 001 -1 -1 +4 -1\n\n",
                  lit(summary("a.pdb", 16, "b.pdb", 16,
                              "\tAligned = 16, RMSD = 0.000000\n"
                              "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        // The rest of a long line is passed over: a tag there opens nothing.
        refuses("tag_in_the_tail_of_a_long_line",
                "[Abstact]\nAlignment result of " + std::string(79, 'a') +
                    "[Alignment]\n 0 1 2\n" + translation_section,
                "ERROR: Rotation matrix is missing!\n"),
        // A translation or rotation entry that is not, as a whole, a finite
        // number is refused as written, before anything is aligned or
        // written; before, it was taken as the start value (a zero
        // translation, the identity) or as a transform that matches nothing.
        refuses("garbage_transform",
                "[Translation]\n three 0 0\n[Rotation]\n one 0 0 0 1 0 0 0 1\n",
                "ERROR: Invalid translation in solution file s.sol: entry 0, three, is not a "
                "finite number!\n"),
        refuses("transform_abc_and_x", "[Translation]\n abc\n[Rotation]\n x\n",
                "ERROR: Invalid translation in solution file s.sol: entry 0, abc, is not a finite "
                "number!\n"),
        fails("nan_translation_with_a_pdb_result",
              {"--evaluate", "s.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
              with(pair, "s.sol", "[Translation]\n nan nan nan\n" + rotation_section),
              "ERROR: Invalid translation in solution file s.sol: entry 0, nan, is not a finite "
              "number!\n"),
        fails("inf_translation_improved", {"--improve", "s.sol", "a.pdb", "b.pdb"},
              with(pair, "s.sol", "[Translation]\n 0 inf 0\n" + rotation_section),
              "ERROR: Invalid translation in solution file s.sol: entry 1, inf, is not a finite "
              "number!\n"),
        refuses("rotation_entry_5x", translation_section + "[Rotation]\n 1 0 0\n 0 5x 0\n",
                "ERROR: Invalid rotation in solution file s.sol: entry 4, 5x, is not a finite "
                "number!\n"),
        refuses("rotation_entry_with_two_points",
                translation_section + "[Rotation]\n 1.2.3 0 0\n 0 1 0\n 0 0 1\n",
                "ERROR: Invalid rotation in solution file s.sol: entry 0, 1.2.3, is not a finite "
                "number!\n"),
        refuses("rotation_entry_minus_inf",
                translation_section + "[Rotation]\n 1 0 0\n 0 1 0\n 0 0 -inf\n",
                "ERROR: Invalid rotation in solution file s.sol: entry 8, -inf, is not a finite "
                "number!\n"),
        refuses("translation_entry_that_overflows", "[Translation]\n 3 0 1e999\n" + rotation_section,
                "ERROR: Invalid translation in solution file s.sol: entry 2, 1e999, is not a "
                "finite number!\n"),
        // The alignment decides the transform, but its sections are read all
        // the same.
        refuses("nan_rotation_beside_an_alignment",
                alignment_section + translation_section + "[Rotation]\n nan\n",
                "ERROR: Invalid rotation in solution file s.sol: entry 0, nan, is not a finite "
                "number!\n"),
        refuses("transform_entry_of_sixty_letters", "[Translation]\n 0 " + std::string(60, 'e') + "\n",
                "ERROR: Invalid translation in solution file s.sol: entry 1, " +
                    std::string(40, 'e') + "..., is not a finite number!\n"),
        // Control bytes from the file are shown by their codes: the message
        // stays one plain line.
        refuses("control_bytes_in_a_transform_entry",
                "[Translation]\n 1 \x1b]0;title\x07 0\n" + rotation_section,
                "ERROR: Invalid translation in solution file s.sol: entry 1, \\x1b]0;title\\x07, "
                "is not a finite number!\n"),
        refuses("escape_sequence_in_an_alignment_entry",
                "[Alignment]\n 0 \x01\x02\xff\xfe\x1b[31mred\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 1, "
                "\\x01\\x02\\xff\\xfe\\x1b, is not an integer!\n"),
        // Numbers in every form "%lf" reads, and sections cut short, are
        // read as before.
        evaluates("hexadecimal_translation", "[Translation]\n 0x1.8p1 0x0 -0x0p0\n" + rotation_section,
                  lit(exact_16)),
        // (1, 0.5, -0.001) off the exact one: an RMSD of sqrt(1.250001)
        evaluates("translation_with_signs_and_exponents",
                  "[Translation]\n +2.0 -0.5 1e-3\n" + rotation_section,
                  lit(summary("a.pdb", 16, "b.pdb", 16,
                              "\tAligned = 16, RMSD = 1.118034\n"
                              "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        evaluates("empty_translation_before_the_rotation_with_an_alignment",
                  abstract_section + alignment_section + "[Translation]\n" + rotation_section,
                  lit(exact_16)),
        refuses("tag_after_a_nul_byte", std::string("\0[Alignment]\n 0 1 2\n", 20),
                "ERROR: Can not read the file s.sol: line 1 holds a NUL byte, it is not a text "
                "file!\n"),
        refuses("nul_byte_after_the_entries",
                "[Alignment]\n 0 1 2\n" + std::string("\0\x01", 2) + std::string(200, '\x80'),
                "ERROR: Can not read the file s.sol: line 3 holds a NUL byte, it is not a text "
                "file!\n"),
        // The token before the NUL byte is read first.
        refuses("binary_garbage_in_a_section",
                "[Alignment]\n" + std::string("\x01\x02\0\0\x01", 5) + std::string(200, '\x80'),
                "ERROR: Invalid alignment in solution file s.sol: entry 0, \\x01\\x02, is not an "
                "integer!\n"),
        refuses("alignment_entry_beyond_chain_b",
                "[Alignment]\n   0 99999   2\n" + translation_section + rotation_section,
                "ERROR: Invalid alignment in solution file s.sol: residue 1 is aligned to 99999, "
                "beyond the last residue of the second chain!\n"),
        refuses("alignment_entry_just_past_chain_b", "[Alignment]\n  16\n",
                "ERROR: Invalid alignment in solution file s.sol: residue 0 is aligned to 16, "
                "beyond the last residue of the second chain!\n"),
        // An entry beyond the range of int would be read as some other
        // number (4294967298 as residue 2): refused as written.
        refuses("alignment_entry_2_to_the_32_plus_2",
                "[Alignment]\n   0   1 4294967298\n" + translation_section + rotation_section,
                "ERROR: Invalid alignment in solution file s.sol: entry 2, 4294967298, is out of "
                "the range of residue indices!\n"),
        refuses("alignment_entry_of_eleven_digits", "[Alignment]\n 99999999999\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 0, 99999999999, is out "
                "of the range of residue indices!\n"),
        refuses("alignment_entry_just_below_int_min", "[Alignment]\n 0 -2147483649\n",
                "ERROR: Invalid alignment in solution file s.sol: entry 1, -2147483649, is out "
                "of the range of residue indices!\n"),
        refuses("alignment_entry_of_sixty_digits",
                "[Alignment]\n 0 1 2 +" + std::string(60, '7') + " 4\n",
                // the first 40 characters, sign included
                "ERROR: Invalid alignment in solution file s.sol: entry 3, +" +
                    std::string(39, '7') + "..., is out of the range of residue indices!\n"),
        // The ends of the range are read as they stand.
        refuses("alignment_entry_int_max", "[Alignment]\n 0 1 2147483647\n",
                "ERROR: Invalid alignment in solution file s.sol: residue 2 is aligned to "
                "2147483647, beyond the last residue of the second chain!\n"),
        evaluates("alignment_entry_int_min",
                  "[Alignment]\n -2147483648   1   2   3   4   5   6   7   8   9  10  11  12  13"
                  "  14  15\n",
                  lit(summary("a.pdb", 16, "b.pdb", 16,
                              "\tAligned = 16, RMSD = 0.000000\n"
                              "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        // No entry aligned: the superposition of no pairs leaves the chains
        // where they are, whatever translation the file gives.
        evaluates("alignment_entries_far_below_zero",
                  "[Alignment]\n -99999 -2147483648 -1 -7\n" + translation_section +
                      rotation_section,
                  lit(summary("a.pdb", 16, "b.pdb", 16,
                              "\tAligned = 16, RMSD = 3.000000\n"
                              "\tBreak/Permutation = 0/0, SeqId = 1.000\n"))),
        // A transform that is not finite matches nothing.
        evaluates("huge_translation", "[Translation]\n 1e308 -1e308 1e300\n" + rotation_section,
                  nothing_aligned),
        refuses("infinite_and_nan_transform",
                "[Translation]\n inf -inf nan\n[Rotation]\n nan 0 0 0 inf 0 0 0 1\n",
                "ERROR: Invalid translation in solution file s.sol: entry 0, inf, is not a finite "
                "number!\n"),
        // The improvement starts again from there and finds the alignment.
        evaluates("improve_from_a_huge_transform",
                  "[Translation]\n 1e308 -1e308 1e300\n" + rotation_section, lit(exact_16),
                  "--improve"),
        fails("improve_from_garbage", {"--improve", "s.sol", "a.pdb", "b.pdb"},
              with(pair, "s.sol", "[Translation]\n-\n[Rotation]\n.\n"),
              "ERROR: Invalid translation in solution file s.sol: entry 0, -, is not a finite "
              "number!\n"),
    }),
    row_name);

// ---- Outputs that cannot be written -----------------------------------------

const Pattern solution_text = lit(abstract_section) + any();

class Outputs : public BadInputTable {};
TEST_P(Outputs, FailWithTheirPath) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, Outputs,
    testing::ValuesIn(std::vector<BadInput>{
        // Every output is tried before the alignment: no search, no file.
        fails("solution_in_a_missing_folder",
              {"--output-solution", "nowhere/r.sol", "a.pdb", "b.pdb"}, pair,
              "ERROR: Can not open the file: nowhere/r.sol\n\n"),
        fails("pdb_result_in_a_missing_folder",
              {"--output-solution", "r.sol", "--output-pdb", "nowhere/r.pdb", "a.pdb", "b.pdb"},
              pair, "ERROR: Can not open the file: nowhere/r.pdb\n\n"),
        fails("output_is_a_directory", {"--output-pdb", "out", "a.pdb", "b.pdb"},
              with(pair, "out/x", ""), "ERROR: Can not open the file: out\n\n"),
        fails("both_outputs_one_path",
              {"--output-solution", "same", "--output-pdb", "same", "a.pdb", "b.pdb"}, pair,
              "ERROR: The output files same and same are one file: choose two different "
              "names!\n"),
        fails_after("solution_to_dev_full", {"--output-solution", "/dev/full", "a.pdb", "b.pdb"},
                    pair, search_then_exact_16, "ERROR: Can not write the file: /dev/full\n\n"),
        [] {
          BadInput input = fails_after(
              "pdb_result_to_dev_full",
              {"--output-solution", "r.sol", "--output-pdb", "/dev/full", "a.pdb", "b.pdb"}, pair,
              search_then_exact_16, "ERROR: Can not write the file: /dev/full\n\n");
          input.row.file_match = {{"r.sol", solution_text}};
          return input;
        }(),
        fails("evaluation_result_to_dev_full",
              {"--evaluate", "s.sol", "--output-pdb", "/dev/full", "a.pdb", "b.pdb"},
              with(pair, "s.sol", good_solution), "ERROR: Can not write the file: /dev/full\n\n",
              exact_16),
        fails_after("multiple_result_to_dev_full",
                    {"--output-pdb", "/dev/full", "a.pdb", "b.pdb", "a.pdb"}, pair, any(),
                    "ERROR: Can not write the file: /dev/full\n\n"),
    }),
    row_name);

// ---- Message levels ------------------------------------------------------------

class Levels : public BadInputTable {};
TEST_P(Levels, KeepTheStatus) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, Levels,
    testing::ValuesIn(std::vector<BadInput>{
        // At level 0 nothing is printed, errors included.
        fails("debug_0_missing_file", {"-d", "0", "a.pdb", "missing.pdb"}, pair, ""),
        fails("debug_0_broken_solution", {"-d", "0", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
              with(pair, "s.sol", "[Translation]\n 1 2 3\n"), ""),
        fails("debug_0_unwritable_output",
              {"-d", "0", "--output-pdb", "/dev/full", "a.pdb", "b.pdb"}, pair, ""),
        fails("debug_negative_empty_chain", {"-d", "-7", "a.pdb:A:9:1", "b.pdb"}, pair, ""),
        // The options are parsed before the level applies.
        fails("debug_0_unknown_option", {"-d", "0", "--bogus", "a.pdb"}, pair,
              "ERROR: unrecognised option '--bogus'\n"),
        // Level 1 shows errors but not the empty chain's warning.
        fails("debug_1_empty_chain", {"-d", "1", "a.pdb:A:9:1", "b.pdb"}, pair, ""),
        fails("debug_1_missing_file", {"-d", "1", "missing.pdb", "b.pdb"}, pair,
              "ERROR: Can not open the file: missing.pdb\n\n"),
    }),
    row_name);

// ---- Odd parameter values -----------------------------------------------------

class Parameters : public BadInputTable {};
TEST_P(Parameters, AreRunOrRefused) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, Parameters,
    testing::ValuesIn(std::vector<BadInput>{
        // A cut-off of 0 pairs nothing.
        runs("lambda_0", {"-l", "0", "a.pdb", "b.pdb"}, pair, nothing_aligned),
        // Only its square is used.
        runs("lambda_negative", {"--lambda=-6", "a.pdb", "b.pdb"}, pair, search_then_exact_16),
        // A cut-off that is not a number, or whose square is not finite, is
        // refused: every pair would cost the same, nothing would be aligned,
        // and branch and bound could prune nothing (on 9 residues it ran for
        // hours).
        fails("lambda_nan", {"-l", "nan", "a.pdb", "b.pdb"}, pair,
              "ERROR: Invalid lambda nan: the distance cut-off must be a finite number of at "
              "most 1e150!\n"),
        fails("lambda_nan_with_branch_and_bound", {"-b", "-l", "nan", "a.pdb", "b.pdb"}, pair,
              "ERROR: Invalid lambda nan: the distance cut-off must be a finite number of at "
              "most 1e150!\n"),
        fails("lambda_infinite", {"--lambda=-inf", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
              with(pair, "s.sol", good_solution),
              "ERROR: Invalid lambda -inf: the distance cut-off must be a finite number of at "
              "most 1e150!\n"),
        fails("lambda_whose_square_overflows", {"-l", "1e200", "a.pdb", "b.pdb", "a.pdb"}, pair,
              "ERROR: Invalid lambda 1e200: the distance cut-off must be a finite number of at "
              "most 1e150!\n"),
        // The largest one accepted pairs everything.
        runs("lambda_1e150", {"-l", "1e150", "a.pdb", "b.pdb"}, pair,
             any() + lit("PairAlign: a.pdb (size=16) vs b.pdb (size=16)\n\tAligned = 16, ") +
                 any()),
        fails("lambda_not_a_number", {"-l", "six", "a.pdb", "b.pdb"}, pair,
              "ERROR: the argument ('six') for option '--lambda' is invalid\n"),
        fails("lambda_without_value", {"a.pdb", "b.pdb", "-l"}, pair,
              "ERROR: the required argument for option '--lambda' is missing\n"),
        // The option library fills its messages in by replacing "%name%"
        // placeholders until none is left: a token or value that holds its
        // own placeholder made that go on for ever. Such a placeholder is
        // shown without its percent signs; other percent signs stay.
        fails("option_holding_its_placeholder", {"--n--annealing%original_token%", "a.pdb"},
              pair, "ERROR: unrecognised option '--n--annealingoriginal_token'\n"),
        fails("option_holding_the_option_placeholder", {"--bogus%canonical_option%", "a.pdb"},
              pair, "ERROR: unrecognised option '--boguscanonical_option'\n"),
        fails("value_holding_its_placeholder", {"-l", "%%value%%", "a.pdb", "b.pdb"}, pair,
              "ERROR: the argument ('value') for option '--lambda' is invalid\n"),
        fails("value_with_a_percent_sign", {"--lambda=5%", "a.pdb", "b.pdb"}, pair,
              "ERROR: the argument ('5%') for option '--lambda' is invalid\n"),
        // Level 0 and below: the one identity start.
        runs("heuristic_start_0", {"--heuristic-start", "0", "a.pdb", "b.pdb"}, pair,
             lit("\tInitial solution: 0.000000\n") + kirv_test::absent("Initial") +
                 search_then_exact_16),
        runs("heuristic_start_negative", {"--heuristic-start=-5", "a.pdb", "b.pdb"}, pair,
             lit("\tInitial solution: 0.000000\n") + kirv_test::absent("Initial") +
                 search_then_exact_16),
        // A level far above the lengths: one start per pair of residues.
        warned(runs("heuristic_start_huge",
                    {"--heuristic-start", "2147483647", "two.pdb", "b2.pdb"},
                    {{"two.pdb", protein("1TWO", 0.0, 2)}, {"b2.pdb", protein("2TWO", 3.0, 2)}},
                    lit("\tInitial solution: ") + any() + lit("\tInitial solution: ") + any() +
                        lit("\tInitial solution: ") + any() + lit("\tInitial solution: ") +
                        kirv_test::absent("Initial") + any()),
               short_chain("two.pdb", 2) + short_chain("b2.pdb", 2)),
        fails("heuristic_start_not_an_integer", {"--heuristic-start", "2.5", "a.pdb", "b.pdb"},
              pair, "ERROR: the argument ('2.5') for option '--heuristic-start' is invalid\n"),
        fails("annealing_rate_1",
              {"--annealing", "--annealing-rate", "1", "a.pdb", "b.pdb"}, pair,
              "ERROR: Annealing never ends with annealing-rate 1 and annealing-initial 60: the "
              "rate must be below 1!\n"),
        fails("annealing_rate_above_1",
              {"--annealing", "--annealing-rate", "2", "--annealing-initial", "0.001", "a.pdb",
               "b.pdb"},
              pair,
              "ERROR: Annealing never ends with annealing-rate 2 and annealing-initial 0.001: the "
              "rate must be below 1!\n"),
        fails("annealing_initial_infinite",
              {"--annealing", "--annealing-initial", "inf", "a.pdb", "b.pdb"}, pair,
              "ERROR: Annealing never ends with annealing-initial inf: the initial value must be "
              "finite!\n"),
        fails("annealing_refused_for_evaluation_too",
              {"--annealing", "--annealing-rate", "3", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
              with(pair, "s.sol", good_solution),
              "ERROR: Annealing never ends with annealing-rate 3 and annealing-initial 60: the "
              "rate must be below 1!\n"),
        // Rates that end the stages at once are run.
        runs("annealing_rate_negative",
             {"--annealing", "--annealing-rate=-0.5", "a.pdb", "b.pdb"}, pair,
             search_then_exact_16),
        runs("annealing_rate_0", {"--annealing", "--annealing-rate", "0", "a.pdb", "b.pdb"},
             pair, search_then_exact_16),
        // A rate that is not a finite number is refused, even where the
        // schedule would end (nan, or inf from a negative value) ...
        fails("annealing_rate_nan", {"--annealing", "--annealing-rate", "nan", "a.pdb", "b.pdb"},
              pair, "ERROR: Invalid annealing-rate nan: the rate must be a finite number!\n"),
        fails("annealing_rate_infinite_from_a_negative_value",
              {"--annealing", "--annealing-initial=-1", "--annealing-rate", "inf", "a.pdb",
               "b.pdb"},
              pair, "ERROR: Invalid annealing-rate inf: the rate must be a finite number!\n"),
        fails("annealing_rate_minus_infinity",
              {"--annealing", "--annealing-initial=-1", "--annealing-rate=-inf", "a.pdb",
               "b.pdb"},
              pair, "ERROR: Invalid annealing-rate -inf: the rate must be a finite number!\n"),
        // ... but an infinite rate from a positive value keeps its older word.
        fails("annealing_rate_infinite",
              {"--annealing", "--annealing-rate", "inf", "a.pdb", "b.pdb"}, pair,
              "ERROR: Annealing never ends with annealing-rate inf and annealing-initial 60: the "
              "rate must be below 1!\n"),
        // Every stage's cut-off has the bound of lambda: otherwise nothing
        // would be aligned, reported as a result.
        fails("annealing_initial_infinite_with_rate_0",
              {"--annealing", "--annealing-initial", "inf", "--annealing-rate", "0", "a.pdb",
               "b.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial inf and annealing-rate 0: "
              "the cut-off of stage 1, inf, must be a finite number of at most 1e150!\n"),
        fails("annealing_initial_minus_infinity",
              {"--annealing", "--annealing-initial=-inf", "a.pdb", "b.pdb"}, pair,
              "ERROR: Invalid annealing schedule with annealing-initial -inf and annealing-rate "
              "0.4: the cut-off of stage 1, -inf, must be a finite number of at most 1e150!\n"),
        fails("annealing_initial_nan", {"--annealing", "--annealing-initial", "nan", "a.pdb",
                                        "b.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial nan and annealing-rate "
              "0.4: the cut-off of stage 1, nan, must be a finite number of at most 1e150!\n"),
        fails("annealing_initial_far_below_zero",
              {"--annealing", "--annealing-initial=-1e308", "a.pdb", "b.pdb"}, pair,
              "ERROR: Invalid annealing schedule with annealing-initial -1e308 and "
              "annealing-rate 0.4: the cut-off of stage 1, -1e+308, must be a finite number of "
              "at most 1e150!\n"),
        fails("annealing_initial_whose_square_overflows",
              {"--annealing", "--annealing-initial=-1e155", "--evaluate", "s.sol", "a.pdb",
               "b.pdb"},
              with(pair, "s.sol", good_solution),
              "ERROR: Invalid annealing schedule with annealing-initial -1e155 and "
              "annealing-rate 0.4: the cut-off of stage 1, -1e+155, must be a finite number of "
              "at most 1e150!\n"),
        fails("annealing_initial_huge_with_rate_0",
              {"--annealing", "--annealing-initial", "1e200", "--annealing-rate", "0", "a.pdb",
               "b.pdb", "a.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial 1e200 and annealing-rate "
              "0: the cut-off of stage 1, 1e+200, must be a finite number of at most 1e150!\n"),
        // A negative rate turns a negative value into a huge second stage.
        fails("annealing_second_cutoff_huge",
              {"--annealing", "--annealing-initial=-1", "--annealing-rate=-1e300", "a.pdb",
               "b.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial -1 and annealing-rate "
              "-1e300: the cut-off of stage 2, 1e+300, must be a finite number of at most "
              "1e150!\n"),
        // The bound is on the cut-off itself (value plus lambda); the numbers
        // are shown in full where six digits would hide the difference.
        runs("annealing_cutoff_at_the_bound",
             {"--annealing", "--annealing-initial", "1e150", "a.pdb", "b.pdb"}, pair,
             search_then_exact_16),
        fails("annealing_cutoff_just_past_the_bound",
              {"--annealing", "--annealing-initial", "1.0000001e150", "-l", "0", "a.pdb",
               "b.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial 1.0000001e150 and "
              "annealing-rate 0.4: the cut-off of stage 1, 1.0000001e+150, must be a finite "
              "number of at most 1e150!\n"),
        // A rate just below 1 would run for hours or years. From 220.37 a
        // rate of 0.9999 gives exactly 100000 stages, from 220.38 100001 (see
        // the search's unit test); tiny chains keep the long run short.
        warned(runs("annealing_of_100000_stages",
                    {"--annealing", "--annealing-initial", "220.37", "--annealing-rate", "0.9999",
                     "a2.pdb", "b2.pdb"},
                    {{"a2.pdb", protein("1TWO", 0.0, 2)}, {"b2.pdb", protein("2TWO", 3.0, 2)}},
                    any() + lit("PairAlign: a2.pdb (size=2) vs b2.pdb (size=2)\n") + any()),
               short_chain("a2.pdb", 2) + short_chain("b2.pdb", 2)),
        fails("annealing_of_100001_stages",
              {"--annealing", "--annealing-initial", "220.38", "--annealing-rate", "0.9999",
               "a.pdb", "b.pdb"},
              pair,
              "ERROR: Annealing never ends in practice with annealing-rate 0.9999 and "
              "annealing-initial 220.38: the schedule has more than 100000 stages!\n"),
        fails("annealing_rate_0_99999",
              {"--annealing", "--annealing-rate", "0.99999", "a.pdb", "b.pdb"}, pair,
              "ERROR: Annealing never ends in practice with annealing-rate 0.99999 and "
              "annealing-initial 60: the schedule has more than 100000 stages!\n"),
        fails("annealing_rate_one_rounding_step_below_1",
              {"--annealing", "--annealing-rate", "0.9999999999999999", "--improve", "s.sol",
               "a.pdb", "b.pdb"},
              with(pair, "s.sol", good_solution),
              "ERROR: Annealing never ends in practice with annealing-rate 0.9999999999999999 and "
              "annealing-initial 60: the schedule has more than 100000 stages!\n"),
        // Without "annealing" its values are not looked at.
        runs("annealing_rate_without_annealing", {"--annealing-rate", "5", "a.pdb", "b.pdb"},
             pair, search_then_exact_16),
        fails("weight_method_unknown", {"-w", "ls", "a.pdb", "b.pdb"}, pair,
              "ERROR: Unknown weight method: ls\n"),
        fails("debug_out_of_range", {"-d", "99999999999", "a.pdb"}, pair,
              "ERROR: the argument ('99999999999') for option '--debug' is invalid\n"),
    }),
    row_name);

// ---- Refused values as given -------------------------------------------------

// A solution file of the transform R x + t alone (no alignment section).
std::string transform_only(const std::string& t, const std::string& rows) {
  return "[Translation]\n " + t + "\n\n[Rotation]\n" + rows + "\n";
}
const std::string zero_rows = " 0 0 0\n 0 0 0\n 0 0 0\n";

// What printf writes for the no-number that inf - inf gives on this
// machine: "-nan" where it comes with its sign bit set, as on x86-64.
std::string no_number_text() {
  volatile double inf = HUGE_VAL;
  return std::signbit(inf - inf) ? "-nan" : "nan";
}

std::string wide_x(const std::string& input, const std::string& value) {
  return "ERROR: Can not write the PDB file r.pdb: the x coordinate " + value + " of an atom of " +
         input + " does not fit in the 8 columns of its field!\n";
}

std::string never_ends(const std::string& rate, const std::string& initial) {
  return "ERROR: Annealing never ends with annealing-rate " + rate + " and annealing-initial " +
         initial + ": the rate must be below 1!\n";
}

std::string bad_lambda(const std::string& value) {
  return "ERROR: Invalid lambda " + value +
         ": the distance cut-off must be a finite number of at most 1e150!\n";
}

// A refusal quotes each option value as it was given: as typed on the
// command line, in the user's own spelling (six digits would make a rate
// of 1.0000001 a rate of 1, and a refused initial 0.010000001 the accepted
// 0.01), and as the configuration file writes it, blanks around it aside.
// A value that no one typed (a default, a stage's cut-off) has the fewest
// digits that read back as it. A coordinate of the PDB result is shown as
// "%8.3f" would write it, the text that does not fit.
class RefusedValues : public BadInputTable {};
TEST_P(RefusedValues, AreShownAsGiven) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedValues,
    testing::ValuesIn(std::vector<BadInput>{
        fails("rate_just_above_1",
              {"--annealing", "--annealing-rate", "1.0000001", "a.pdb", "b.pdb"}, pair,
              never_ends("1.0000001", "60")),
        fails("rate_1_with_an_initial_just_above_0_01",
              {"--annealing", "--annealing-rate", "1", "--annealing-initial", "0.010000001",
               "a.pdb", "b.pdb"},
              pair, never_ends("1", "0.010000001")),
        fails("rate_with_a_trailing_zero",
              {"--annealing", "--annealing-rate=1.00000010", "a.pdb", "b.pdb"}, pair,
              never_ends("1.00000010", "60")),
        fails("rate_1_with_an_exponent", {"--annealing", "--annealing-rate", "1E0", "a.pdb",
                                          "b.pdb"},
              pair, never_ends("1E0", "60")),
        fails("initial_infinity_spelled_out",
              {"--annealing", "--annealing-initial", "Infinity", "a.pdb", "b.pdb"}, pair,
              "ERROR: Annealing never ends with annealing-initial Infinity: the initial value "
              "must be finite!\n"),
        fails("rate_minus_infinity_in_capitals",
              {"--annealing", "--annealing-initial=-1", "--annealing-rate=-INF", "a.pdb",
               "b.pdb"},
              pair, "ERROR: Invalid annealing-rate -INF: the rate must be a finite number!\n"),
        fails("schedule_of_too_many_stages",
              {"--annealing", "--annealing-initial", "220.380", "--annealing-rate", "0.99990",
               "a.pdb", "b.pdb"},
              pair,
              "ERROR: Annealing never ends in practice with annealing-rate 0.99990 and "
              "annealing-initial 220.380: the schedule has more than 100000 stages!\n"),
        // The cut-off is computed: it keeps the fewest exact digits.
        fails("stage_cutoff_past_the_bound",
              {"--annealing", "--annealing-initial", "1.0e200", "--annealing-rate", "0.0",
               "a.pdb", "b.pdb"},
              pair,
              "ERROR: Invalid annealing schedule with annealing-initial 1.0e200 and "
              "annealing-rate 0.0: the cut-off of stage 1, 1e+200, must be a finite number of "
              "at most 1e150!\n"),
        fails("lambda_just_past_the_bound", {"--lambda", "1e151", "a.pdb", "b.pdb"}, pair,
              bad_lambda("1e151")),
        fails("lambda_by_a_prefix", {"--lam", "1E151", "a.pdb", "b.pdb"}, pair,
              bad_lambda("1E151")),
        fails("lambda_not_a_number", {"-l", "NaN", "a.pdb", "b.pdb"}, pair, bad_lambda("NaN")),
        // From the configuration file, and the command line over it.
        fails("lambda_from_the_file", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "lambda =  1e151 \n"), bad_lambda("1e151")),
        fails("rate_from_the_file_initial_typed",
              {"--annealing", "--annealing-initial", "60.0", "a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "annealing-rate = 1.0000001\n"),
              never_ends("1.0000001", "60.0")),
        fails("typed_rate_over_the_file", {"--annealing", "--annealing-rate", "2.50", "a.pdb",
                                           "b.pdb"},
              with(pair, "Kirv.cfg", "annealing-rate = 1.0000001\nannealing-initial = 6e1\n"),
              never_ends("2.50", "6e1")),
        // Coordinates of the PDB result that their eight columns cannot hold
        // (at -d 2: the evaluation's summary comes before the write).
        fails("coordinate_rounded_up_to_10000",
              {"-d", "2", "--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
              with(pair, "t.sol", transform_only("9999.9996 0 0", zero_rows)),
              wide_x("a.pdb", "10000.000")),
        fails("coordinate_rounded_down_to_minus_1000",
              {"-d", "2", "--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
              with(pair, "t.sol", transform_only("-999.9996 0 0", zero_rows)),
              wide_x("a.pdb", "-1000.000")),
        fails("coordinate_of_308_digits",
              {"-d", "2", "--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
              with(pair, "t.sol", transform_only("1e308 0 0", zero_rows)),
              wide_x("a.pdb", kirv_test::format("%.3f", 1e308))),
        fails("coordinate_minus_infinity",
              {"-d", "2", "--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
              with(pair, "t.sol",
                   transform_only("0 0 0", " -1e308 -1e308 -1e308\n 0 1 0\n 0 0 1\n")),
              wide_x("a.pdb", "-inf")),
        // The first atom of n.pdb at x 1.8 and y 5: inf plus -inf.
        fails("coordinate_no_number",
              {"-d", "2", "--evaluate", "t.sol", "--output-pdb", "r.pdb", "n.pdb", "b.pdb"},
              with(with(pair, "n.pdb", with_columns(chain_a, 1, 39, "   5.000")), "t.sol",
                   transform_only("0 0 0", " 1e308 -1e308 0\n 0 1 0\n 0 0 1\n")),
              wide_x("n.pdb", no_number_text())),
    }),
    row_name);

// ---- Bad configuration files ----------------------------------------------------

class ConfigFiles : public BadInputTable {};
TEST_P(ConfigFiles, AreRefusedWithTheirLine) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ConfigFiles,
    testing::ValuesIn(std::vector<BadInput>{
        fails("line_without_value", {"a.pdb", "b.pdb"}, with(pair, "Kirv.cfg", "help\n"),
              "ERROR: the options configuration file contains an invalid line 'help'\n"),
        fails("option_only_for_the_command_line", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "config = other.cfg\n"),
              "ERROR: unrecognised option 'config'\n"),
        fails("value_that_does_not_convert", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "lambda = 6,5\n"),
              "ERROR: the argument ('6,5') for option 'lambda' is invalid\n"),
        // Placeholders of the option library's messages, as on the command line.
        fails("line_holding_its_placeholder", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "help%invalid_line%\n"),
              "ERROR: the options configuration file contains an invalid line "
              "'helpinvalid_line'\n"),
        fails("config_value_holding_its_placeholder", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", "lambda = %value%\n"),
              "ERROR: the argument ('value') for option 'lambda' is invalid\n"),
        // A configuration file that is a folder, that holds a NUL byte or
        // that is larger than 1 MiB is refused; one that cannot be opened
        // is passed over.
        fails("config_is_a_directory", {"-c", "cfg", "a.pdb", "b.pdb"}, with(pair, "cfg/x", ""),
              "ERROR: Can not read the file cfg: it is a folder!\n"),
        fails("default_config_is_a_directory", {"a.pdb", "b.pdb"}, with(pair, "Kirv.cfg/x", ""),
              "ERROR: Can not read the file Kirv.cfg: it is a folder!\n"),
        {{"config_is_dev_zero", quiet({"-c", "zero.cfg", "a.pdb", "b.pdb"}), pair, "",
          "ERROR: Can not read the file zero.cfg: line 1 holds a NUL byte, it is not a text "
          "file!\n", 1, {}},
         {{"zero.cfg", "/dev/zero"}}},
        fails("config_with_a_nul_byte", {"a.pdb", "b.pdb"},
              with(pair, "Kirv.cfg", std::string("# options\nlambda = 6\0\n", 23)),
              "ERROR: Can not read the file Kirv.cfg: line 2 holds a NUL byte, it is not a text "
              "file!\n"),
        fails("config_larger_than_1_MiB", {"-c", "big.cfg", "a.pdb", "b.pdb"},
              with(pair, "big.cfg", "# " + std::string((1 << 20) - 2, 'x') + "\n"),
              "ERROR: Can not read the configuration file big.cfg: it is larger than 1 MiB!\n"),
        runs("config_of_1_MiB", {"-c", "big.cfg", "a.pdb", "b.pdb"},
             with(pair, "big.cfg", "# " + std::string((1 << 20) - 3, 'x') + "\n"),
             search_then_exact_16),
        runs("config_missing", {"-c", "none.cfg", "a.pdb", "b.pdb"}, pair, search_then_exact_16),
        runs("config_of_comments_and_blank_lines", {"-c", "c.cfg", "a.pdb", "b.pdb"},
             with(pair, "c.cfg", "# lambda = x\n\n \t \n#\n"), search_then_exact_16),
        runs("config_with_crlf_line_ends", {"a.pdb", "b.pdb"},
             with(pair, "Kirv.cfg", "# options\r\nlambda = 6\r\nheuristic-start = 1\r\n"),
             search_then_exact_16),
    }),
    row_name);

}  // namespace
