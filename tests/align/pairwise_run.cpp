// Whole pairwise runs of the built program on small generated structures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "align_fixtures.h"
#include "support/kirv_run.h"

using namespace align_fixtures;

namespace {

// The numbers after the line that starts with tag, up to the next tag.
std::vector<double> section_numbers(const std::string& text, const std::string& tag) {
  std::vector<double> values;
  const size_t start = text.find(tag + "\n");
  if (start == std::string::npos) return values;
  std::istringstream in(text.substr(start + tag.size() + 1));
  std::string word;
  while (in >> word && word[0] != '[') values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

// Takes text from the front of rest; false, with rest as it was, where rest
// does not begin with it.
bool take(std::string_view& rest, std::string_view text) {
  if (rest.substr(0, text.size()) != text) return false;
  rest.remove_prefix(text.size());
  return true;
}

// Takes the run of characters of chars at the front of rest, which must be
// from least to most characters long.
bool take_run(std::string_view& rest, std::string_view chars, size_t least,
              size_t most = std::string_view::npos) {
  size_t length = rest.find_first_not_of(chars);
  if (length == std::string_view::npos) length = rest.size();
  if (length < least || length > most) return false;
  rest.remove_prefix(length);
  return true;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kDecimal = "0123456789.";

struct RunCase {
  const char* what;
  bool move;
  const char* rmsd;   // the RMSD field's fixed head
  size_t rmsd_digits; // and the number of free digits after it
};

// A start block: "Initial solution: x", "Score: -s, Aligned: n, RMSD: r"
// with numbers of any value, and the rule of 79 "=".
bool is_start_block(const std::vector<std::string>& lines, size_t first) {
  std::string_view initial = lines[first];
  std::string_view score = lines[first + 1];
  std::string_view rule = lines[first + 2];
  return take(initial, "\tInitial solution: ") && take_run(initial, kDecimal, 1) &&
         initial.empty() && take(score, "\tScore: -") && take_run(score, kDecimal, 1) &&
         take(score, ", Aligned: ") && take_run(score, kDigits, 1) && take(score, ", RMSD: ") &&
         take_run(score, kDecimal, 1) && score.empty() && take_run(rule, "=", 79, 79) &&
         rule.empty();
}

// A summary of a.pdb onto b.pdb, 40 residues each, every one aligned in
// order, with the RMSD of the case.
bool is_summary(const std::vector<std::string>& lines, size_t first, const std::string& prefix,
                const RunCase& c) {
  std::string_view aligned = lines[first + 1];
  return lines[first] == prefix + ": a.pdb (size=40) vs b.pdb (size=40)" &&
         take(aligned, "\tAligned = 40, RMSD = ") && take(aligned, c.rmsd) &&
         take_run(aligned, kDigits, c.rmsd_digits, c.rmsd_digits) && aligned.empty() &&
         lines[first + 2] == "\tBreak/Permutation = 0/0, SeqId = 1.000";
}

// The report of a run with --sequential-order: the four start blocks, then
// PairAlign and PostAlign, and nothing else.
bool is_report(const std::string& out, const RunCase& c) {
  const std::vector<std::string> lines = kirv_test::split_lines(out);
  if (out.empty() || out.back() != '\n' || lines.size() != 4 * 3 + 2 * 3) return false;
  for (size_t block = 0; block < 4; ++block) {
    if (!is_start_block(lines, 3 * block)) return false;
  }
  return is_summary(lines, 12, "PairAlign", c) && is_summary(lines, 15, "PostAlign", c);
}

}  // namespace

TEST(PairwiseRun, ChainAgainstItselfAndAgainstAMovedCopy) {
  const std::vector<Point> pa = random_walk(40, 31);
  const auto r0 = axis_rotation(0.5, 1.0, -2.0, 2.2);
  const Point t0 = {25.0, -13.5, 4.0};
  // the moved copy is written with three decimals: it fits to about 1e-3 A,
  // and the motion found is as close as those decimals allow
  const RunCase cases[] = {{"itself", false, "0.000000", 0}, {"moved copy", true, "0.000", 3}};
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    kirv_test::WorkDir dir;
    dir.write("a.pdb", pdb_text(pa, 'A', true));
    dir.write("b.pdb", pdb_text(c.move ? moved(pa, r0, t0) : pa, 'A', true));
    const std::vector<std::string> args = {"--nologo",          "--sequential-order",
                                           "--output-solution", "s.sol",
                                           "--output-pdb",      "r.pdb",
                                           "a.pdb",             "b.pdb"};
    const kirv_test::RunResult run = kirv_test::run_kirv(args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(is_report(run.out, c)) << run.out;

    // the solution file: every residue on its counterpart, the motion found
    const std::string solution = dir.read("s.sol");
    const std::vector<double> map = section_numbers(solution, "[Alignment]");
    ASSERT_EQ(map.size(), 40u);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(map[k], k);
    const std::vector<double> t = section_numbers(solution, "[Translation]");
    const std::vector<double> r = section_numbers(solution, "[Rotation]");
    ASSERT_EQ(t.size(), 3u);
    ASSERT_EQ(r.size(), 9u);
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(r[i], c.move ? r0[i] : (i % 4 == 0 ? 1.0 : 0.0), 1e-4);
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], c.move ? t0[i] : 0.0, 1e-2);

    // the result file: model 1 (A moved) lies on model 2 (B), CA by CA (the
    // fixture's CB atoms sit one A along x in each file's own frame)
    const std::vector<std::string> lines = split_lines(dir.read("r.pdb"));
    std::vector<std::string> model1, model2;
    int model = 0;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.size(), 80u) << line;
      if (line.rfind("MODEL", 0) == 0) ++model;
      if (line.rfind("ATOM  ", 0) != 0) continue;
      (model == 1 ? model1 : model2).push_back(line);
    }
    ASSERT_EQ(model1.size(), 80u);  // every atom, " CB " included
    ASSERT_EQ(model2.size(), 80u);
    for (size_t i = 0; i < model1.size(); ++i) {
      EXPECT_EQ(model1[i].substr(0, 30), model2[i].substr(0, 30));
      if (model1[i].substr(12, 4) != " CA ") continue;
      for (size_t col : {30u, 38u, 46u}) {
        EXPECT_NEAR(std::strtod(model1[i].substr(col, 8).c_str(), nullptr),
                    std::strtod(model2[i].substr(col, 8).c_str(), nullptr), 3e-3);
      }
    }

    // the same command gives the same bytes
    const std::string first_solution = solution;
    const std::string first_pdb = dir.read("r.pdb");
    const kirv_test::RunResult again = kirv_test::run_kirv(args, dir);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(dir.read("s.sol"), first_solution);
    EXPECT_EQ(dir.read("r.pdb"), first_pdb);
  }
}

TEST(PairwiseRun, ResultFilesThatCannotBeWrittenEndWithStatusOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<Point> pa = random_walk(12, 2);
  kirv_test::WorkDir dir;
  dir.write("a.pdb", pdb_text(pa));
  dir.write("b.pdb", pdb_text(pa));
  for (const char* option : {"--output-solution", "--output-pdb"}) {
    SCOPED_TRACE(option);
    const kirv_test::RunResult run =
        kirv_test::run_kirv({"--nologo", option, "/dev/full", "a.pdb", "b.pdb"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ERROR: Can not write the file: /dev/full\n\n");
  }
}
