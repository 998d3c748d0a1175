// What a run tells the user besides its results: the warning for a chain
// too short for the local-structure weights, the error line of a run that
// runs out of memory, and how its lines quote the text of its files.
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_table.h"
#include "support/kirv_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIRV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIRV_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using kirv_test::any;
using kirv_test::CliCase;
using kirv_test::FileList;
using kirv_test::lit;

std::string protein(const std::string& code, int count, double shift = 0.0) {
  return kirv_test::backbone_protein(code, shift, count);
}

std::string too_short(const std::string& what, const std::string& input, int count) {
  return kirv_test::too_short_warning(what, input, count);
}
std::string short_chain(const std::string& input, int count) {
  return too_short("Chain", input, count);
}

// Chain A residues 1-4 as pocket 1, residues 1-12 as pocket 2; two atoms
// a residue.
std::string pocket_file() {
  std::string text;
  int serial = 1;
  for (int pocket = 1; pocket <= 2; ++pocket) {
    for (int r = 1; r <= (pocket == 1 ? 4 : 12); ++r) {
      double x, y, z;
      kirv_test::curve_point(r, x, y, z);
      text += kirv_test::pocket_line(serial++, " CA ", "ALA", 'A', r, x, y, z, pocket);
      text += kirv_test::pocket_line(serial++, " CB ", "ALA", 'A', r, x + 1.0, y, z, pocket);
    }
  }
  return text;
}

const FileList inputs = {
    {"a8.pdb", protein("1AAA", 8)},
    {"a9.pdb", protein("1AAA", 9)},
    {"b.pdb", protein("2BBB", 16, 3.0)},
    {"b8.pdb", protein("2BBB", 8, 3.0)},
    {"c.pdb", protein("3CCC", 12, -2.0)},
    {"s.sol", "[Alignment]\n   0   1   2   3   4   5   6   7\n"},
    {"site.poc", pocket_file()},
};

// The summary of a short chain laid exactly onto the first eight residues
// of b.pdb, as every mode below ends.
const std::string a8_onto_b =
    "PairAlign: a8.pdb (size=8) vs b.pdb (size=16)\n\tAligned = 8, RMSD = 0.000000\n"
    "\tBreak/Permutation = 0/0, SeqId = 1.000\n";

CliCase row(const std::string& name, std::vector<std::string> args, kirv_test::Pattern out,
            std::string err, int status = 0, FileList after = {}) {
  args.insert(args.begin(), "--nologo");
  CliCase c{name, std::move(args), inputs, "", std::move(err), status, std::move(after)};
  c.out_match = std::move(out);
  return c;
}

class ShortChains : public kirv_test::CliTable {};
TEST_P(ShortChains, AreWarnedAbout) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortChains,
    testing::ValuesIn(std::vector<CliCase>{
        // Chain A of 8 residues: the warning, the result as before.
        row("short_chain_a", {"-d", "3", "a8.pdb", "b.pdb"}, any() + lit("=\n" + a8_onto_b),
            short_chain("a8.pdb", 8)),
        // Shown from the warning level on, on standard error only.
        row("short_chain_b_at_warning_level", {"-d", "2", "b.pdb", "b8.pdb"}, lit(""),
            short_chain("b8.pdb", 8)),
        // Both chains short, one line each in input order. The weights are
        // all 0, so branch and bound cannot move the chain: the 3 Å shift
        // stays in the result.
        row("both_short_with_branch_and_bound", {"-d", "3", "-b", "a8.pdb", "b8.pdb"},
            any() + lit("=\nPairAlign: a8.pdb (size=8) vs b8.pdb (size=8)\n"
                        "\tAligned = 8, RMSD = 3.000000\n"
                        "\tBreak/Permutation = 0/0, SeqId = 1.000\n"),
            short_chain("a8.pdb", 8) + short_chain("b8.pdb", 8)),
        // Below the warning level nothing is said.
        row("hidden_at_error_level", {"-d", "1", "a8.pdb", "b8.pdb"}, lit(""), ""),
        // Nine residues give two windows: no warning.
        row("nine_residues_are_enough", {"-d", "2", "a9.pdb", "b.pdb"}, lit(""), ""),
        row("evaluation", {"-d", "3", "--evaluate", "s.sol", "a8.pdb", "b.pdb"}, lit(a8_onto_b),
            short_chain("a8.pdb", 8)),
        row("improvement", {"-d", "3", "--improve", "s.sol", "a8.pdb", "b.pdb"}, lit(a8_onto_b),
            short_chain("a8.pdb", 8)),
        // A multiple alignment names its short member only.
        row("short_member_of_a_multiple_alignment", {"-d", "3", "b.pdb", "a8.pdb", "c.pdb"},
            any() + lit("Multiple Aligned: 5, RMSD: 0.000000\n\n") + any() +
                lit("Multiple Aligned: 5, RMSD: 0.000000\n\n"),
            short_chain("a8.pdb", 8)),
        row("short_pocket", {"-d", "2", "--pocket", "site.poc:1", "site.poc:2"}, lit(""),
            too_short("Pocket", "site.poc:1", 4)),
        // Extraction aligns nothing; a refused run says only why.
        row("extraction", {"-d", "3", "--extract", "a8.pdb"},
            lit("Length of the protein chain 1AAAA is 8\n"), "", 0,
            {{"1AAAA.d", kirv_test::any_content}}),
        row("refused_parameters", {"-d", "3", "-w", "XX", "a8.pdb", "b.pdb"}, lit(""),
            "ERROR: Unknown weight method: XX\n", 1),
    }),
    kirv_test::row_name);

// ---- Text quoted from the files ----------------------------------------------

// A run whose lines quote bytes read from a file (HEADER, ATOM records, the
// configuration file): what it prints, exactly, and that no byte outside
// printable ASCII reaches standard output or standard error as it is, apart
// from the texts the user typed, which are printed as typed.
struct QuotedCase {
  CliCase run;
  std::vector<std::string> typed;
};

std::ostream& operator<<(std::ostream& out, const QuotedCase& c) { return out << c.run.name; }

// The bytes of text outside printable ASCII, line breaks and tabs aside,
// once every typed text is taken out; each as \xHH.
std::string raw_bytes(std::string text, const std::vector<std::string>& typed) {
  for (const std::string& t : typed) {
    for (size_t at; (at = text.find(t)) != std::string::npos;) text.erase(at, t.size());
  }
  std::string found;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c != '\n' && c != '\t' && (byte < 0x20 || byte > 0x7e)) {
      found += kirv_test::format("\\x%02x", byte);
    }
  }
  return found;
}

class QuotedText : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedText, ShowsUnprintableBytesByTheirCodes) {
  const QuotedCase& c = GetParam();
  kirv_test::RunResult result;
  kirv_test::expect_case(c.run, &result);
  EXPECT_EQ(raw_bytes(result.out, c.typed), "") << "standard output";
  EXPECT_EQ(raw_bytes(result.err, c.typed), "") << "standard error";
}

// A typed file name that holds bytes past 0x7f ("é.pdb").
const std::string odd_name = "\xc3\xa9.pdb";

// odd_name: a HEADER code and classification with ESC and 0xff, chain A.
// e.pdb: chain ESC of 16 residues, then the blank chain of 10.
std::string odd_header_file() {
  int serial = 1;
  return kirv_test::pdb_header("1\x1b" "B\xff", "TEST\x1b[31m \xffPROTEIN") +
         kirv_test::backbone_chain('A', 1, 16, serial) + kirv_test::record("END");
}
std::string escape_chain_file() {
  int serial = 1;
  return kirv_test::pdb_header("1ESC") + kirv_test::backbone_chain('\x1b', 1, 16, serial) +
         kirv_test::backbone_chain(' ', 1, 10, serial, 5.0) + kirv_test::record("END");
}

const FileList quoted_inputs = {
    {odd_name, odd_header_file()},
    {"e.pdb", escape_chain_file()},
    {"a.pdb", protein("1AAA", 12)},
    {"b.pdb", protein("2BBB", 12, 3.0)},
};

FileList with_config(const std::string& text) {
  FileList files = quoted_inputs;
  files.push_back({"k.cfg", text});
  return files;
}

// The option listing of -d 5: the given options' lines, then the defaults.
std::string listing(const std::string& given, bool config_default = true) {
  return "Used options (user specified):\n" + given +
         "Used options (default):\n"
         "  annealing = FALSE\n  annealing-initial = 60\n  annealing-rate = 0.4\n"
         "  branch-and-bound = FALSE\n" +
         (config_default ? "  config = Kirv.cfg\n" : "") +
         "  heuristic-start = 2\n  lambda = 6\n  sequential-order = FALSE\n"
         "  weight-method = LS\n\n";
}

// What -d 5 tells of a PDB file read: its name and its HEADER fields.
std::string read_lines(const std::string& file, const std::string& code,
                       const std::string& classification) {
  return "Read PDB file: " + file + "\n\tDatabase Code: " + code + "\n\tClassification: " +
         classification + "\n\tNumber of Coordinate Records: 0\n";
}

QuotedCase quoted(const std::string& name, std::vector<std::string> args, FileList files,
                  std::string out, std::string err, int status, FileList after = {},
                  std::vector<std::string> typed = {}) {
  args.insert(args.begin(), "--nologo");
  return {{name, std::move(args), std::move(files), std::move(out), std::move(err), status,
           std::move(after)},
          std::move(typed)};
}

const std::string clash_error =
    "ERROR: Inputs e.pdb and e.pdb:_ would both be extracted to the file 1ESC_.d: extract them "
    "one at a time, in different folders!\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, QuotedText,
    testing::ValuesIn(std::vector<QuotedCase>{
        // The HEADER fields at -d 5, the debug and extract lines of the
        // chain's name, the extract file's name ("_" for each odd byte);
        // the typed file name stays as typed.
        quoted("header_at_debug_5", {"-d", "5", "--extract", odd_name}, quoted_inputs,
               listing("  debug = 5\n  extract = \n  filename = " + odd_name +
                       " \n  nologo = \n") +
                   "Length of the protein chain 1\\x1bB\\xffA is 16\n",
               read_lines(odd_name, "1\\x1bB\\xff",
                          "TEST\\x1b[31m \\xffPROTEIN" + std::string(22, ' ')) +
                   "Length of the protein chain 1\\x1bB\\xff:A is 16\n",
               0, {{"1_B_A.d", kirv_test::curve_coordinates(0, 16)}}, {odd_name}),
        quoted("chain_identifier_at_debug_5", {"-d", "5", "--extract", "e.pdb:#1"},
               quoted_inputs,
               listing("  debug = 5\n  extract = \n  filename = e.pdb:#1 \n  nologo = \n") +
                   "Length of the protein chain 1ESC\\x1b is 16\n",
               read_lines("e.pdb", "1ESC", "TEST PROTEIN" + std::string(28, ' ')) +
                   "Length of the protein chain 1ESC:\\x1b is 16\n",
               0, {{"1ESC_.d", kirv_test::curve_coordinates(0, 16)}}),
        // A HEADER line that ends inside the classification takes its line
        // break into it, and so shows it by its code.
        quoted("short_header_line_at_debug_5", {"-d", "5", "--extract", "s.pdb"},
               {{"s.pdb", "HEADER    GLOBIN\n" + kirv_test::backbone_protein("")}},
               listing("  debug = 5\n  extract = \n  filename = s.pdb \n  nologo = \n") +
                   "Length of the protein chain A is 16\n",
               read_lines("s.pdb", "", "GLOBIN\\x0a") + "Length of the protein chain :A is 16\n",
               0, {{"A.d", kirv_test::curve_coordinates(0, 16)}}),
        // A range that selects nothing of the ESC chain; the blank chain
        // still shows as a blank.
        quoted("empty_chain_warning", {"e.pdb::500:600", "a.pdb"}, quoted_inputs, "",
               "WARNING: Empty chain! PDB file: e.pdb, Chain ID: \\x1b!\n", 1),
        quoted("empty_blank_chain_warning", {"e.pdb:_:500:600", "a.pdb"}, quoted_inputs, "",
               "WARNING: Empty chain! PDB file: e.pdb, Chain ID:  !\n", 1),
        // The ESC chain and the blank chain would both be written to
        // 1ESC_.d: the refusal names the file as it would be written.
        quoted("extract_names_clash", {"--extract", "e.pdb", "e.pdb:_"}, quoted_inputs, "",
               clash_error, 1),
        // Configuration-file values are file text; command-line values are
        // typed.
        quoted("config_weight_method", {"-c", "k.cfg", "a.pdb", "b.pdb"},
               with_config("weight-method = L\x1bS\n"), "",
               "ERROR: Unknown weight method: L\\x1bS\n", 1),
        quoted("typed_weight_method", {"-w", "L\x1bS", "a.pdb", "b.pdb"}, quoted_inputs, "",
               "ERROR: Unknown weight method: L\x1bS\n", 1, {}, {"L\x1bS"}),
        quoted("config_unknown_option", {"-c", "k.cfg", "a.pdb", "b.pdb"},
               with_config("lam\x1b" "bda = 5\n"), "",
               "ERROR: unrecognised option 'lam\\x1b" "bda'\n", 1),
        quoted("config_invalid_lambda", {"-c", "k.cfg", "a.pdb", "b.pdb"},
               with_config("lambda = 5\x1b\xff\n"), "",
               "ERROR: the argument ('5\\x1b\\xff') for option 'lambda' is invalid\n", 1),
        quoted("typed_invalid_lambda", {"--lambda", "5\x1b\xff", "a.pdb", "b.pdb"},
               quoted_inputs, "",
               "ERROR: the argument ('5\x1b\xff') for option '--lambda' is invalid\n", 1, {},
               {"5\x1b\xff"}),
        quoted("config_invalid_line", {"-c", "k.cfg", "a.pdb", "b.pdb"},
               with_config("annealing = true\nwei\x1b\n"), "",
               "ERROR: the options configuration file contains an invalid line 'wei\\x1b'\n", 1),
        // The listing of -d 5 (extract ignores the solution output).
        quoted("listing_of_a_config_value", {"-d", "5", "-c", "k.cfg", "--extract", "a.pdb"},
               with_config("output-solution = s\x1b.sol\n"),
               listing("  config = k.cfg\n  debug = 5\n  extract = \n  filename = a.pdb \n"
                       "  nologo = \n  output-solution = s\\x1b.sol\n",
                       false) +
                   "Length of the protein chain 1AAAA is 12\n",
               read_lines("a.pdb", "1AAA", "TEST PROTEIN" + std::string(28, ' ')) +
                   "Length of the protein chain 1AAA:A is 12\n",
               0, {{"1AAAA.d", kirv_test::curve_coordinates(0, 12)}}),
        // The command line wins over the file, and its value is typed.
        quoted("listing_of_a_typed_value_over_the_file",
               {"-d", "5", "-c", "k.cfg", "--output-solution", "t\x1b.sol", "--extract", "a.pdb"},
               with_config("output-solution = s\x1b.sol\n"),
               listing("  config = k.cfg\n  debug = 5\n  extract = \n  filename = a.pdb \n"
                       "  nologo = \n  output-solution = t\x1b.sol\n",
                       false) +
                   "Length of the protein chain 1AAAA is 12\n",
               read_lines("a.pdb", "1AAA", "TEST PROTEIN" + std::string(28, ' ')) +
                   "Length of the protein chain 1AAA:A is 12\n",
               0, {{"1AAAA.d", kirv_test::curve_coordinates(0, 12)}}, {"t\x1b.sol"}),
    }),
    [](const testing::TestParamInfo<QuotedCase>& info) { return info.param.run.name; });

// ---- Running out of memory ---------------------------------------------------

// count alpha-carbon records along the curve; serial and residue numbers go
// round in their five and four columns, and the curve starts again before z
// outgrows its eight.
std::string long_chain(int count) {
  std::string text = kirv_test::pdb_header("9BIG");
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    kirv_test::curve_point(i % 5000, x, y, z);
    text += kirv_test::atom_line(i % 99999 + 1, " CA ", kirv_test::residue_name_at(i), 'A',
                                 i % 9999 + 1, x, y, z);
  }
  return text + kirv_test::record("END");
}

kirv_test::RunSetup limited_to(uint64_t bytes) {
  kirv_test::RunSetup setup;
  setup.address_space = bytes;
  return setup;
}

// The address space that a run is given. Two chains of 20000 residues need
// a weight table of 3.2 GB before anything else, so the first large request
// fails at once and nothing near the machine's memory is ever taken.
constexpr uint64_t kAlignLimit = uint64_t{2} << 30;
constexpr uint64_t kReadLimit = uint64_t{64} << 20;

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
#ifdef KIRV_TEST_ADDRESS_SANITIZER
    // The sanitizer's shadow memory alone needs far more address space than
    // any limit here, and it maps huge requests lazily.
    GTEST_SKIP() << "an address-space limit cannot work under AddressSanitizer";
#endif
  }
};

TEST_F(OutOfMemory, AligningSaysForWhichChainSizes) {
  kirv_test::WorkDir dir;
  dir.write("big.pdb", long_chain(20000));
  dir.write("small.pdb", protein("1AAA", 12));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"big.pdb", "big.pdb"},
       "ERROR: Out of memory aligning chains of 20000 and 20000 residues: align shorter pieces, "
       "or on a machine with more memory!\n"},
      {{"--evaluate", "s.sol", "big.pdb", "big.pdb"},
       "ERROR: Out of memory aligning chains of 20000 and 20000 residues: align shorter pieces, "
       "or on a machine with more memory!\n"},
      {{"big.pdb", "small.pdb", "big.pdb"},
       "ERROR: Out of memory aligning 3 chains of 20000, 12 and 20000 residues: align fewer or "
       "shorter chains, or on a machine with more memory!\n"},
  };
  dir.write("s.sol", "[Alignment]\n   0   1   2\n");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--nologo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const kirv_test::RunResult result = kirv_test::run_kirv(args, dir, limited_to(kAlignLimit));
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  EXPECT_EQ(dir.files(), (std::set<std::string>{"big.pdb", "small.pdb", "s.sol"}));

  // The same limit leaves room for an ordinary run.
  const kirv_test::RunResult small =
      kirv_test::run_kirv({"--nologo", "-d", "2", "small.pdb", "small.pdb"}, dir, limited_to(kAlignLimit));
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.err, "");
}

TEST_F(OutOfMemory, ReadingSaysWhichInput) {
  kirv_test::WorkDir dir;
  // 1.5 million atom records of one residue hold far more than the limit.
  std::string records;
  for (int i = 0; i < 1500000; ++i) {
    records += "ATOM      1  CA  ALA A   1       1.000   2.000   3.000\n";
  }
  dir.write("huge.pdb", records);
  dir.write("small.pdb", protein("1AAA", 12));

  const kirv_test::RunResult result =
      kirv_test::run_kirv({"--nologo", "small.pdb", "huge.pdb:A"}, dir, limited_to(kReadLimit));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ERROR: Out of memory reading the input huge.pdb:A: the file holds more records than "
            "fit in memory!\n");

  const kirv_test::RunResult small =
      kirv_test::run_kirv({"--nologo", "-d", "2", "small.pdb", "small.pdb"}, dir, limited_to(kReadLimit));
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.err, "");
}

}  // namespace
