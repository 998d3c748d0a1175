// Whole pairwise runs of the built program on small generated structures.
#include <gtest/gtest.h>

#include <regex>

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

std::string summary(const std::string& prefix, const std::string& rmsd) {
  return prefix + ": a\\.pdb \\(size=40\\) vs b\\.pdb \\(size=40\\)\n\tAligned = 40, RMSD = " +
         rmsd + "\n\tBreak/Permutation = 0/0, SeqId = 1\\.000\n";
}

struct RunCase {
  const char* what;
  bool move;
  const char* rmsd;  // pattern of the RMSD field
};

}  // namespace

TEST(PairwiseRun, ChainAgainstItselfAndAgainstAMovedCopy) {
  const std::vector<Point> pa = random_walk(40, 31);
  const auto r0 = axis_rotation(0.5, 1.0, -2.0, 2.2);
  const Point t0 = {25.0, -13.5, 4.0};
  // the moved copy is written with three decimals: it fits to about 1e-3 A,
  // and the motion found is as close as those decimals allow
  const RunCase cases[] = {{"itself", false, "0\\.000000"}, {"moved copy", true, "0\\.000[0-9]{3}"}};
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
    const std::regex expected("(\tInitial solution: [0-9.]+\n\tScore: -[0-9.]+, Aligned: [0-9]+, "
                              "RMSD: [0-9.]+\n={79}\n){4}" +
                              summary("PairAlign", c.rmsd) + summary("PostAlign", c.rmsd));
    EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;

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
