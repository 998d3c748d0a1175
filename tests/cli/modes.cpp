// The modes of a run: the mode choice, "extract", the input-count errors,
// the refused parameters, and the wiring of the pairwise, multiple,
// "evaluate" and "improve" modes with timer 1 and the output files.
#include <cmath>
#include <string>
#include <vector>

#include "support/cli_table.h"

namespace {

using kirv_test::absent;
using kirv_test::digits;
using kirv_test::lit;
using kirv_test::Pattern;
using kirv_test::atom_line;
using kirv_test::CliCase;
using kirv_test::FileList;
using kirv_test::pdb_header;

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// 16 residues with N, CA and C atoms in chain A. The moved copy carries
// every atom through x -> R x + t with R a quarter turn about z and
// t = (5, -3, 2), so that it superposes exactly onto the original. An
// empty code leaves out the HEADER record.
std::string protein(const std::string& code, bool moved, int count = 16) {
  // With no HEADER record, the extracted file is named by the chain character alone, as the
  // headerless rows below expect with A.d.
  std::string text = code.empty() ? "" : pdb_header(code);
  // Serial numbers run over all atoms of the chain, from 1 up to 3 * count, not per residue.
  int serial = 1;
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    // Gives the base point of residue i; each of the three atoms is that point plus its own
    // offset.
    kirv_test::curve_point(i, x, y, z);
    // Rows follow the order of names: N, CA and C. CA has a zero offset, so it sits on the base
    // point itself.
    const double offsets[3][3] = {{-0.5, 1.0, -0.3}, {0.0, 0.0, 0.0}, {0.6, -0.9, 0.4}};
    const char* names[3] = {" N  ", " CA ", " C  "};
    for (int a = 0; a < 3; ++a) {
      // Rounding comes before the motion, so both copies start from the same three-decimal values.
      // The motion only swaps, negates and adds whole numbers, so the moved values stay exact at
      // three decimals and superpose with RMSD 0.
      double p[3] = {round3(x + offsets[a][0]), round3(y + offsets[a][1]),
                     round3(z + offsets[a][2])};
      // Only the moved copy is changed; the unmoved one keeps the rounded values as they are.
      if (moved) {
        // A quarter turn about z, (x, y, z) to (-y, x, z), then + (5, -3, 2). For example, (1, 2,
        // 3) becomes (3, -2, 5). This is the rotation and translation that solution_transform
        // writes.
        const double q[3] = {-p[1] + 5.0, p[0] - 3.0, p[2] + 2.0};
        // All of q is computed before p is overwritten; writing into p directly would use the new
        // p[0] when p[1] is set.
        p[0] = q[0], p[1] = q[1], p[2] = q[2];
      }
      // Residues are numbered from 1 in chain A, and each residue name comes from its index.
      text += atom_line(serial++, names[a], kirv_test::residue_name_at(i), 'A', i + 1, p[0], p[1],
                        p[2]);
    }
  }
  // For the default 16 residues, the text holds 48 ATOM lines, plus the HEADER line when a code is
  // given.
  return text;
}

// a.pdb and c.pdb hold the same coordinates, and b.pdb holds their moved copy. So every pair
// aligns all 16 residues with RMSD 0 and identical sequences, which is what summary() expects.
const FileList proteins = {
    {"a.pdb", protein("1AAA", false)},
    {"b.pdb", protein("2BBB", true)},
    {"c.pdb", protein("3CCC", false)},
};

// Takes the list by value and returns the copy with one file added, so shared lists such as
// proteins stay as they are.
FileList with(FileList files, const std::string& name, const std::string& content) {
  files.push_back({name, content});
  return files;
}

// The line printed for each chain read. The name is the code followed by the chain when extracting
// (1AAAA), or file:chain in the timer rows (2BBB:A).
std::string length_line(const std::string& name, int count) {
  return "Length of the protein chain " + name + " is " + std::to_string(count) + "\n";
}

// The summary of a pairwise result of the two 16-residue chains.
Pattern summary(const std::string& prefix, const std::string& a, const std::string& b) {
  // RMSD is matched as 0.00 plus four more digits, so any value below 0.01 shown with six decimals
  // passes, for example 0.000001.
  return lit(prefix + ": " + a + " (size=16) vs " + b + " (size=16)\n\tAligned = 16, ") +
         lit("RMSD = 0.00") + digits(4) + lit("\n\tBreak/Permutation = 0/0, SeqId = 1.000\n");
}

const Pattern anything = kirv_test::any();

// Used as the standard-error match of rows whose run must print no timer line.
const Pattern no_timer = absent("TIMER") + anything;
// The section name [Abstact] is matched exactly as the program writes it.
const Pattern solution_file =
    lit("[Abstact]\nAlignment result of a.pdb AND b.pdb\n\n[Result]\n") + anything;
// The last line is END padded with 77 blanks, 80 columns in all, and it follows model 2.
const Pattern pair_pdb_file = lit("HEADER    PAIRWISE PROTEIN STRUCTURE ALIGNMENT") + anything +
                              lit("MODEL        1") + anything + lit("MODEL        2") + anything +
                              lit("\nEND" + std::string(77, ' ') + "\n");

// Builds a failing row: empty standard output, one ERROR line on standard error, status 1, and no
// output file checked. Messages that end in their own newline give the program's blank line after
// the error.
CliCase error_case(const std::string& name, std::vector<std::string> args, const FileList& files,
                   const std::string& message) {
  // Put first, so no banner precedes the error and the message is the whole of standard error.
  args.insert(args.begin(), "--nologo");
  return {name, args, files, "", "ERROR: " + message + "\n", 1, {}};
}

// ---- Extraction ----------------------------------------------------------

class Extract : public kirv_test::CliTable {};
// Each row of the table below runs one program call and checks its outputs.
TEST_P(Extract, WritesOneCoordinateFilePerChain) { kirv_test::expect_case(GetParam()); }
// Rows are named by their first field. The "with_logo" row shows the banner lines, which --nologo
// takes away everywhere else.
INSTANTIATE_TEST_SUITE_P(
    Rows, Extract,
    testing::ValuesIn(std::vector<CliCase>{
        {"one_input",
         {"--nologo", "--extract", "a.pdb"},
         {{"a.pdb", protein("1AAA", false, 3)}},
         length_line("1AAAA", 3),
         "",
         0,
         {{"1AAAA.d", kirv_test::curve_coordinates(0, 3)}}},
        // Extraction comes first and looks at no other mode or output.
        {"before_every_other_mode",
         {"--nologo", "--extract", "--evaluate", "none.sol", "--improve", "none.sol",
          "--output-solution", "r.sol", "--output-pdb", "r.pdb", "-w", "XX", "--annealing",
          "--annealing-rate", "2", "a.pdb", "b.pdb", "c.pdb"},
         proteins,
         length_line("1AAAA", 16) + length_line("2BBBA", 16) + length_line("3CCCA", 16),
         "",
         0,
         {{"1AAAA.d", kirv_test::any_content},
          {"2BBBA.d", kirv_test::any_content},
          {"3CCCA.d", kirv_test::any_content}}},
        {"with_logo",
         {"--extract", "a.pdb"},
         {{"a.pdb", protein("1AAA", false, 2)}},
         "Kirv - Protein Structure Alignment tool [Version 0.04.001]\n"
         "Copyright (C) 2009. Kirv is free software for protein structure alignment.\n\n" +
             length_line("1AAAA", 2),
         "",
         0,
         {{"1AAAA.d", kirv_test::curve_coordinates(0, 2)}}},
        {"quiet_below_information_level",
         {"-d", "2", "--extract", "a.pdb"},
         {{"a.pdb", protein("1AAA", false, 2)}},
         "",
         "",
         0,
         {{"1AAAA.d", kirv_test::curve_coordinates(0, 2)}}},
        // A "/" in the identifier code cannot lead the file elsewhere.
        {"slash_in_the_code",
         {"--nologo", "--extract", "x.pdb", "y.pdb"},
         {{"x.pdb", protein("../x", false, 2)}, {"y.pdb", protein("a/b/", false, 1)}},
         length_line("../xA", 2) + length_line("a/b/A", 1),
         "",
         0,
         {{".._xA.d", kirv_test::curve_coordinates(0, 2)},
          {"a_b_A.d", kirv_test::curve_coordinates(0, 1)}}},
        // Every file is tried before the first is written.
        {"unwritable_second_file",
         {"--nologo", "--extract", "a.pdb", "b.pdb"},
         {{"a.pdb", protein("1AAA", false, 2)},
          {"b.pdb", protein("2BBB", false, 2)},
          {"2BBBA.d/occupied", ""}},
         "",
         "ERROR: Can not open the file: 2BBBA.d\n\n",
         1,
         {}},
    }),
    kirv_test::row_name);

// A write to the coordinate file must fail, and the run must end with status 1 instead of a report
// of success.
TEST(ExtractFailure, AWriteThatFailsIsNotReportedAsSuccess) {
  kirv_test::WorkDir dir;
  dir.write("a.pdb", protein("1AAA", false, 2));
  // 1AAAA.d leads to /dev/full, where every write fails for lack of space.
  dir.link("/dev/full", "1AAAA.d");
  const kirv_test::RunResult result = kirv_test::run_kirv({"--nologo", "--extract", "a.pdb"}, dir);
  EXPECT_EQ(result.status, 1);
  // Nothing reaches standard output, not even the length line of the chain.
  EXPECT_EQ(result.out, "");
  // The error line is followed by a blank line, as in every "Can not write" or "Can not open"
  // error.
  EXPECT_EQ(result.err, "ERROR: Can not write the file: 1AAAA.d\n\n");
}

// The code "../x" would name ../xA.d, a file one folder up, if the slash were kept.
TEST(ExtractFailure, NothingIsWrittenOutsideTheWorkingDirectory) {
  kirv_test::WorkDir dir;
  dir.write("x.pdb", protein("../x", false, 2));
  const kirv_test::RunResult result = kirv_test::run_kirv({"--nologo", "--extract", "x.pdb"}, dir);
  EXPECT_EQ(result.status, 0);
  // root() is the folder above the run's working folder, so this is exactly where ../xA.d would
  // have landed.
  EXPECT_FALSE(kirv_test::file_exists(dir.root() + "/xA.d"));
  // The slash becomes an underscore, and the file stays in the working folder as .._xA.d.
  EXPECT_TRUE(dir.exists(".._xA.d"));
}

// Two inputs whose coordinate files would have one name: refused before
// any file is written, naming the first input that repeats an earlier
// name together with the first input of that name.
std::string collision(const std::string& earlier, const std::string& later,
                      const std::string& file) {
  // Example: x.pdb and y.pdb, both named A.d, give "ERROR: Inputs x.pdb and y.pdb would both be
  // extracted to the file A.d: ...".
  return "ERROR: Inputs " + earlier + " and " + later + " would both be extracted to the file " +
         file + ": extract them one at a time, in different folders!\n";
}

// x.pdb and y.pdb have no HEADER, so both extract to A.d; only z.pdb, with code 3ZZZ, goes to
// 3ZZZA.d. y.pdb is the moved copy with 3 residues.
const FileList headerless = {{"x.pdb", protein("", false, 2)},
                             {"y.pdb", protein("", true, 3)},
                             {"z.pdb", protein("3ZZZ", false, 1)}};

// Two CA lines in chain A, ALA 1 and GLY 2. The collision row reads this one file twice, as
// site.poc:1 and site.poc:2, and both name POC.d.
std::string pocket_site() {
  return kirv_test::pocket_line(1, " CA ", "ALA", 'A', 1, 1.0, 2.0, 3.0, 1) +
         kirv_test::pocket_line(2, " CA ", "GLY", 'A', 2, 4.0, 5.0, 6.0, 2);
}

class ExtractCollisions : public kirv_test::CliTable {};
// Each row is refused with status 1, and no coordinate file is expected to be written.
TEST_P(ExtractCollisions, AreRefusedBeforeAnyFile) { kirv_test::expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtractCollisions,
    testing::ValuesIn(std::vector<CliCase>{
        // Without a HEADER the name is the chain character alone: A.d twice.
        {"headerless_files_with_chain_a",
         {"--nologo", "--extract", "x.pdb", "y.pdb"},
         headerless,
         "",
         collision("x.pdb", "y.pdb", "A.d"),
         1},
        {"two_pockets_of_one_file",
         {"--nologo", "--pocket", "--extract", "site.poc:1", "site.poc:2"},
         {{"site.poc", pocket_site()}},
         "",
         collision("site.poc:1", "site.poc:2", "POC.d"),
         1},
        // 3ZZZA, A, A, 3ZZZA: the third input is the first to repeat a name;
        // the files of the inputs before it are not written either.
        {"first_repeat_in_input_order",
         {"--nologo", "--extract", "z.pdb", "x.pdb", "y.pdb:A:1:2", "z.pdb:#1"},
         headerless,
         "",
         collision("x.pdb", "y.pdb:A:1:2", "A.d"),
         1},
        // A, 3ZZZA, A, A: the earlier input named is the first of that name.
        {"earliest_input_of_the_name",
         {"--nologo", "--extract", "x.pdb", "z.pdb", "y.pdb", "x.pdb:A:2"},
         headerless,
         "",
         collision("x.pdb", "y.pdb", "A.d"),
         1},
        // The names differ until "/" is written as "_".
        {"equal_after_the_slash_is_replaced",
         {"--nologo", "--extract", "s.pdb", "u.pdb"},
         {{"s.pdb", protein("a/bc", false, 2)}, {"u.pdb", protein("a_bc", false, 2)}},
         "",
         collision("s.pdb", "u.pdb", "a_bcA.d"),
         1},
        {"silent_at_debug_0",
         {"-d", "0", "--extract", "x.pdb", "y.pdb"},
         headerless,
         "",
         "",
         1},
        // Names that differ, if only in the case of a letter, are all written.
        {"different_names",
         {"--nologo", "--extract", "x.pdb", "z.pdb", "l.pdb"},
         with(headerless, "l.pdb", protein("3zzz", false, 2)),
         length_line("A", 2) + length_line("3ZZZA", 1) + length_line("3zzzA", 2),
         "",
         0,
         {{"A.d", kirv_test::curve_coordinates(0, 2)},
          {"3ZZZA.d", kirv_test::curve_coordinates(0, 1)},
          {"3zzzA.d", kirv_test::curve_coordinates(0, 2)}}},
    }),
    kirv_test::row_name);

// ---- Input counts and refused parameters ---------------------------------

class ModeErrors : public kirv_test::CliTable {};
// Each row ends with an error before any alignment. The table also fixes the order of checks: the
// evaluate mode goes before improve, the input count goes before the weight method, and both
// refusals go before the solution file is opened.
TEST_P(ModeErrors, EndBeforeAnyAlignment) { kirv_test::expect_case(GetParam()); }
// The annealing rows are refused when the rate is 1 or above, with a positive initial value, or
// when the initial value is infinite. The last row, at debug level 0, still fails with status 1
// but prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModeErrors,
    testing::ValuesIn(std::vector<CliCase>{
        error_case("one_input_without_mode", {"a.pdb"}, proteins,
                   "At least 2 protein chains are required for alignment!"),
        error_case("one_input_with_outputs", {"--output-pdb", "r.pdb", "a.pdb"}, proteins,
                   "At least 2 protein chains are required for alignment!"),
        error_case("evaluate_one_input", {"--evaluate", "s.sol", "a.pdb"}, proteins,
                   "2 protein chains are required for evaluation!"),
        // Three inputs would otherwise align as a multiple alignment.
        error_case("evaluate_three_inputs", {"--evaluate", "s.sol", "a.pdb", "b.pdb", "c.pdb"},
                   proteins, "2 protein chains are required for evaluation!"),
        error_case("improve_one_input", {"--improve", "s.sol", "a.pdb"}, proteins,
                   "2 protein chains are required for improvement!"),
        error_case("improve_three_inputs", {"--improve", "s.sol", "a.pdb", "b.pdb", "c.pdb"},
                   proteins, "2 protein chains are required for improvement!"),
        error_case("evaluate_wins_over_improve",
                   {"--improve", "s.sol", "--evaluate", "s.sol", "a.pdb"}, proteins,
                   "2 protein chains are required for evaluation!"),
        // The weight method must be exactly LS.
        error_case("weight_method_lower_case", {"-w", "ls", "a.pdb", "b.pdb"}, proteins,
                   "Unknown weight method: ls"),
        error_case("weight_method_with_blank", {"--weight-method", "LS ", "a.pdb", "b.pdb"},
                   proteins, "Unknown weight method: LS "),
        error_case("weight_method_with_percent", {"-w", "%s%n", "a.pdb", "b.pdb"}, proteins,
                   "Unknown weight method: %s%n"),
        error_case("weight_method_multiple", {"-w", "XX", "a.pdb", "b.pdb", "c.pdb"}, proteins,
                   "Unknown weight method: XX"),
        // Refused before the solution file is opened.
        error_case("weight_method_evaluate", {"-w", "XX", "--evaluate", "none.sol", "a.pdb",
                                              "b.pdb"},
                   proteins, "Unknown weight method: XX"),
        error_case("weight_method_improve", {"-w", "", "--improve", "none.sol", "a.pdb", "b.pdb"},
                   proteins, "Unknown weight method: "),
        // The input count is checked first.
        error_case("count_before_weight_method", {"-w", "XX", "a.pdb"}, proteins,
                   "At least 2 protein chains are required for alignment!"),
        error_case("annealing_rate_1", {"--annealing", "--annealing-rate", "1", "a.pdb", "b.pdb"},
                   proteins,
                   "Annealing never ends with annealing-rate 1 and annealing-initial 60: the rate "
                   "must be below 1!"),
        error_case("annealing_rate_above_1",
                   {"--annealing", "--annealing-rate", "1.5", "--annealing-initial", "0.02",
                    "a.pdb", "b.pdb", "c.pdb"},
                   proteins,
                   "Annealing never ends with annealing-rate 1.5 and annealing-initial 0.02: the "
                   "rate must be below 1!"),
        error_case("annealing_rate_evaluate",
                   {"--annealing", "--annealing-rate", "3", "--evaluate", "none.sol", "a.pdb",
                    "b.pdb"},
                   proteins,
                   "Annealing never ends with annealing-rate 3 and annealing-initial 60: the rate "
                   "must be below 1!"),
        // A rate above 1 lifts a small positive value above 0.01.
        error_case("annealing_rate_above_1_small_initial",
                   {"--annealing", "--annealing-rate", "2", "--annealing-initial", "0.01",
                    "a.pdb", "b.pdb"},
                   proteins,
                   "Annealing never ends with annealing-rate 2 and annealing-initial 0.01: the "
                   "rate must be below 1!"),
        error_case("annealing_initial_infinite",
                   {"--annealing", "--annealing-initial", "inf", "a.pdb", "b.pdb"}, proteins,
                   "Annealing never ends with annealing-initial inf: the initial value must be "
                   "finite!"),
        {"silent_at_debug_0", {"-d", "0", "-w", "XX", "a.pdb", "b.pdb"}, proteins, "", "", 1, {}},
    }),
    kirv_test::row_name);

// ---- Alignment modes -----------------------------------------------------

const std::string solution_alignment =
    "[Alignment]\n   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15\n\n";
// The same translation (5, -3, 2) and quarter turn about z that protein() applies to b.pdb, so
// evaluating or improving it gives RMSD 0.
const std::string solution_transform =
    "[Translation]\n 5.000000 -3.000000 2.000000\n\n[Rotation]\n"
    " 0.000000 -1.000000 0.000000\n 1.000000 0.000000 0.000000\n 0.000000 0.000000 1.000000\n\n";

// Builds a row that must succeed with status 0. It is checked with patterns instead of exact text;
// file_match pairs each output file with the pattern of its content.
CliCase aligns(const std::string& name, std::vector<std::string> args, const FileList& files,
               const Pattern& out_match,
               std::vector<std::pair<std::string, Pattern>> file_match = {},
               const Pattern& err_match = {}) {
  // The exact standard output and error stay empty; out_match and err_match below do the checking.
  CliCase row{name, args, files, "", "", 0, {}};
  row.out_match = out_match;
  row.err_match = err_match;
  // Moved, since the list came in by value and is not used again.
  row.file_match = std::move(file_match);
  return row;
}

// Printed when timer 1 starts; the rows need debug level 5 to see it.
const Pattern timer_begin_line = lit("TIMER 1: Pairwise alignment ...\n");
// Matches an end line such as "TIMER 1: Pairwise alignment = 0.004512 seconds": any whole seconds,
// then exactly six decimals.
const Pattern timer_end_line =
    lit("TIMER 1: Pairwise alignment = ") + digits() + lit(".") + digits(6) + lit(" seconds\n");

class AlignmentModes : public kirv_test::CliTable {};
TEST_P(AlignmentModes, RunAndWriteTheirOutputs) { kirv_test::expect_case(GetParam()); }
// In pairwise_timer, the length lines after the timer count 48 each, the 16 residues times 3
// atoms, where the line before it counts 16. Evaluation and improvement rows expect no timer line
// at level 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, AlignmentModes,
    testing::ValuesIn(std::vector<CliCase>{
        aligns("pairwise", {"--nologo", "a.pdb:A", "b.pdb"}, proteins,
               anything + summary("PairAlign", "a.pdb:A", "b.pdb")),
        aligns("pairwise_sequential_order", {"--nologo", "--sequential-order", "a.pdb", "b.pdb"},
               proteins,
               anything + summary("PairAlign", "a.pdb", "b.pdb") +
                   summary("PostAlign", "a.pdb", "b.pdb")),
        aligns("pairwise_below_information_level", {"-d", "2", "a.pdb", "b.pdb"}, proteins,
               lit("")),
        // Solution first, then the PDB result, both after the report.
        aligns("pairwise_outputs",
               {"--nologo", "--output-solution", "r.sol", "--output-pdb", "r.pdb", "a.pdb",
                "b.pdb"},
               proteins, anything + summary("PairAlign", "a.pdb", "b.pdb"),
               {{"r.sol", solution_file}, {"r.pdb", pair_pdb_file}}),
        // Both outputs are tried before the alignment.
        error_case("pairwise_same_output_path",
                   {"--output-solution", "r.out", "--output-pdb", "r.out", "a.pdb", "b.pdb"},
                   proteins,
                   "The output files r.out and r.out are one file: choose two different names!"),
        error_case("pairwise_unwritable_pdb",
                   {"-d", "2", "--output-solution", "r.sol", "--output-pdb", "no/r.pdb", "a.pdb",
                    "b.pdb"},
                   proteins, "Can not open the file: no/r.pdb\n"),
        // Timer 1 runs from before the aligner to after the report; the
        // inputs are read before it and the output files after it.
        aligns("pairwise_timer",
               {"--nologo", "-d", "5", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"}, proteins,
               anything + summary("PairAlign", "a.pdb", "b.pdb"), {{"r.pdb", pair_pdb_file}},
               anything + lit(length_line("2BBB:A", 16)) + timer_begin_line + anything +
                   timer_end_line + lit(length_line("1AAA:A", 48) + length_line("2BBB:A", 48))),
        aligns("pairwise_timer_silent_below_debug", {"--nologo", "-d", "4", "a.pdb", "b.pdb"},
               proteins, anything, {}, no_timer),
        aligns("multiple",
               {"--nologo", "--output-pdb", "m.pdb", "--output-solution", "m.sol", "a.pdb",
                "b.pdb", "c.pdb"},
               proteins, anything + lit("Multiple Aligned: ") + digits() + lit(", RMSD: ") +
                             kirv_test::chars("0123456789.") + lit("\n\n"),
               {{"m.pdb", lit("HEADER    MULTIPLE PROTEIN STRUCTURE ALIGNMENT") + anything +
                              lit("ALIGNMENT RESULT OF 1AAAA, 2BBBA, 3CCCA") + anything +
                              lit("MODEL        3") + anything},
                {"m.sol", anything}}),
        aligns("multiple_timer", {"--nologo", "-d", "5", "a.pdb", "b.pdb", "c.pdb"}, proteins,
               anything,
               {},
               anything + lit(length_line("3CCC:A", 16)) +
                   lit("TIMER 1: Multiple alignment ...\n") + anything +
                   lit("TIMER 1: Multiple alignment = ") + digits() + lit(".") + digits(6) +
                   lit(" seconds\n")),
        aligns("evaluate_alignment",
               {"--nologo", "-d", "5", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
               with(proteins, "s.sol", solution_alignment),
               anything + summary("PairAlign", "a.pdb", "b.pdb"), {}, no_timer),
        aligns("evaluate_transform", {"--nologo", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
               with(proteins, "s.sol", solution_transform),
               summary("PairAlign", "a.pdb", "b.pdb")),
        aligns("evaluate_outputs",
               {"--nologo", "--evaluate", "s.sol", "--output-solution", "r.sol", "a.pdb", "b.pdb"},
               with(proteins, "s.sol", solution_alignment),
               summary("PairAlign", "a.pdb", "b.pdb"), {{"r.sol", solution_file}}),
        // Only the evaluation runs: the improvement's file is never opened.
        aligns("evaluate_before_improve",
               {"--nologo", "--improve", "none.sol", "--evaluate", "s.sol", "a.pdb", "b.pdb"},
               with(proteins, "s.sol", solution_alignment),
               summary("PairAlign", "a.pdb", "b.pdb")),
        aligns("improve",
               {"--nologo", "-d", "5", "--improve", "s.sol", "--output-pdb", "r.pdb", "a.pdb",
                "b.pdb"},
               with(proteins, "s.sol", solution_transform),
               anything + summary("PairAlign", "a.pdb", "b.pdb"), {{"r.pdb", pair_pdb_file}},
               no_timer),
        error_case("evaluate_missing_file", {"--evaluate", "none.sol", "a.pdb", "b.pdb"},
                   proteins, "Can not open the file: none.sol\n"),
        error_case("evaluate_empty_file", {"--evaluate", "s.sol", "a.pdb", "b.pdb"},
                   with(proteins, "s.sol", ""), "Translation matrix is missing!"),
        // Accepted: the rate matters only with annealing; a rate of 1 keeps
        // an initial value of 0.01 there, so one stage runs; a value of 0 or
        // less ends after the first stage whatever the rate.
        aligns("annealing_rate_without_annealing",
               {"--nologo", "--annealing-rate", "2", "a.pdb", "b.pdb"}, proteins,
               anything + summary("PairAlign", "a.pdb", "b.pdb")),
        aligns("annealing_rate_1_single_stage",
               {"--nologo", "--annealing", "--annealing-rate", "1", "--annealing-initial", "0.01",
                "a.pdb", "b.pdb"},
               proteins, anything + summary("PairAlign", "a.pdb", "b.pdb")),
        aligns("annealing_rate_2_from_zero",
               {"--nologo", "--annealing", "--annealing-rate", "2", "--annealing-initial", "0",
                "a.pdb", "b.pdb"},
               proteins, anything + summary("PairAlign", "a.pdb", "b.pdb")),
        aligns("annealing_default_schedule", {"--nologo", "--annealing", "a.pdb", "b.pdb"},
               proteins, anything + summary("PairAlign", "a.pdb", "b.pdb")),
    }),
    kirv_test::row_name);

}  // namespace
