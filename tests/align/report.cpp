// The sequential programme, the realignment and the pairwise summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

// The identity motion, for calls that compare the two chains where they stand.
const double kIdentityT[3] = {0.0, 0.0, 0.0};
const double kIdentityR[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Squared distance: the scores below are in squared units, so a pair at distance 1 under a cut-off
// of 6 counts 1 - 36 = -35.
double d2(const Point& a, const Point& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
         (a[2] - b[2]) * (a[2] - b[2]);
}

// Exhaustive search over every order-keeping set of pairs within the cut-off.
double best_ordered_score(const std::vector<Point>& a, const std::vector<Point>& b, double cutoff) {
  const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
  // best(i0, j0) is the lowest sum over pair sets that use B residues from i0 on and A residues
  // from j0 on, where each chosen pair is followed only by pairs further along both chains. The
  // empty set gives 0, so the result is never positive. A pair exactly at the cut-off adds 0 and
  // may still be taken. The search is exponential and fits only the chains of at most six residues
  // used here.
  std::function<double(int, int)> best = [&](int i0, int j0) {
    double result = 0.0;
    for (int i = i0; i < nb; ++i) {
      for (int j = j0; j < na; ++j) {
        const double d = d2(a[j], b[i]) - cutoff * cutoff;
        if (d <= 0.0) result = std::min(result, d + best(i + 1, j + 1));
      }
    }
    return result;
  };
  return best(0, 0);
}

// Uniform points in a cube of side spread, from a seeded engine, so each seed gives the same chain
// on every run.
std::vector<Point> scattered(int n, unsigned seed, double spread) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(0.0, spread);
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) p.push_back({u(engine), u(engine), u(engine)});
  return p;
}

// debug_level is global. Tests here raise it, and TearDown puts back the value saved before the
// test.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_level_ = debug_level; }
  void TearDown() override { debug_level = saved_level_; }
  int saved_level_ = 0;
};

}  // namespace

TEST(SequentialAlignment, MatchesTheExhaustiveOptimum) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    // Seeds 1 to 60 cover every pair of lengths from 1 to 6; seed 7, for example, gives na = 2
    // and, since 7 / 6 = 1, nb = 2.
    const int na = 1 + seed % 6, nb = 1 + (seed / 6) % 6;
    const std::vector<Point> pa = scattered(na, seed, 12.0);
    const std::vector<Point> pb = scattered(nb, seed + 1000, 12.0);
    ProteinChain a = make_chain(pa);
    ProteinChain b = make_chain(pb);
    PairAligner aligner(&a, &b);
    // Filled with 7 so that any entry the call leaves unset shows up in the checks below.
    ResidueMap map(na, 7);
    const double score = aligner.align_sequential(kIdentityT, kIdentityR, map, 6.0);
    EXPECT_NEAR(score, best_ordered_score(pa, pb, 6.0), 1e-9);
    // the map realises the score, within the cut-off, in order on both chains
    double sum = 0.0;
    int last = -1;
    for (int j = 0; j < na; ++j) {
      if (map[j] < 0) {
        EXPECT_EQ(map[j], -1);
        continue;
      }
      EXPECT_GT(map[j], last);
      last = map[j];
      // 36 is the square of the cut-off of 6.0 passed above.
      const double d = d2(pa[j], pb[map[j]]) - 36.0;
      EXPECT_LE(d, 0.0);
      sum += d;
    }
    EXPECT_NEAR(sum, score, 1e-9);
    EXPECT_EQ(aligner.count_permutations(map), 0);
  }
}

TEST(SequentialAlignment, UsesTheSuperposition) {
  const std::vector<Point> pa = random_walk(15, 2);
  const auto r0 = axis_rotation(1, 2, 0, 0.8);
  const Point t0 = {30, -4, 2};
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, r0, t0));
  PairAligner aligner(&a, &b);
  ResidueMap map(15);
  const double t[3] = {t0[0], t0[1], t0[2]};
  aligner.align_sequential(t, r0.data(), map, 3.0);
  for (int j = 0; j < 15; ++j) EXPECT_EQ(map[j], j);
  // Under the identity no residue lies within 3.0 of its copy, so every entry set by the first
  // call must go back to -1.
  aligner.align_sequential(kIdentityT, kIdentityR, map, 3.0);
  EXPECT_EQ(map, ResidueMap(15, -1));
}

TEST(SequentialAlignment, TiesAndSingleResidueChains) {
  // Every score is exact because the points lie on the axes and each D is a whole number. In the
  // three-way tie, for example, three pairs lie at distance 4, and each gives 16 - 36 = -20.
  struct Case {
    const char* what;
    std::vector<Point> a, b;
    ResidueMap expected;
    double score;
  } cases[] = {
      // one B residue: the A residue of smallest D, the last of equal ones
      {"last of equal smallest", {{1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {0, 0, 1}}, {{0, 0, 0}},
       {-1, -1, -1, 0}, -35.0},
      {"nothing within reach", {{10, 0, 0}, {0, 7, 0}}, {{0, 0, 0}}, {-1, -1}, 0.0},
      // a pair exactly at the cut-off is taken in the first row and column
      {"at the cut-off", {{6, 0, 0}}, {{0, 0, 0}}, {0}, 0.0},
      {"one A residue, last B", {{0, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {5, 0, 0}}, {1}, -35.0},
      // diag = up = left: the diagonal (A1-B1)
      {"three-way tie", {{8, 0, 0}, {0, 0, 0}}, {{-4, 0, 0}, {4, 0, 0}}, {-1, 1}, -20.0},
      // up = left < diag: up (A1-B0, not A0-B1)
      {"up over left", {{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {0, 0, 0}}, {-1, 0}, -36.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProteinChain a = make_chain(c.a);
    ProteinChain b = make_chain(c.b);
    PairAligner aligner(&a, &b);
    // Filled with 5 so that entries left unwritten are caught.
    ResidueMap map(c.a.size(), 5);
    EXPECT_EQ(aligner.align_sequential(kIdentityT, kIdentityR, map, 6.0), c.score);
    EXPECT_EQ(map, c.expected);
  }
}

TEST_F(ReportTest, RealignSetsUnitWeightsAndTheStatistics) {
  const std::vector<Point> pa = random_walk(12, 3);
  std::vector<Point> pb;
  // B: A's residues 6..11 then 0..5, a circular permutation
  for (int k = 6; k < 12; ++k) pb.push_back(pa[k]);
  for (int k = 0; k < 6; ++k) pb.push_back(pa[k]);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pb);
  PairAligner aligner(&a, &b);
  // A 2 x 2 zero matrix stands in for the weights; realign must replace it with a 12 x 12 matrix
  // of ones.
  aligner.m_weights.assign(2, 2, 0.0);
  EXPECT_NEAR(aligner.realign(false), 0.0, 1e-12);
  ASSERT_EQ(aligner.m_weights.rows(), 12);
  ASSERT_EQ(aligner.m_weights.cols(), 12);
  for (int k = 0; k < 12; ++k) {
    for (int j = 0; j < 12; ++j) EXPECT_EQ(aligner.m_weights[k][j], 1.0);
  }
  // A residue k sits in B at (k + 6) mod 12. The map therefore wraps once, giving one break and
  // one permutation, with RMSD 0.
  EXPECT_EQ(aligner.m_map, (ResidueMap{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(aligner.m_aligned, 12);
  EXPECT_EQ(aligner.m_breaks, 1);
  EXPECT_EQ(aligner.m_permutations, 1);
  EXPECT_EQ(aligner.m_rmsd, 0.0);

  // The two halves cross, so an order-keeping map can hold only one of them: six pairs and no
  // break.
  aligner.realign(true);  // in order: the longer half alone
  EXPECT_EQ(aligner.m_permutations, 0);
  EXPECT_EQ(aligner.m_aligned, 6);
  EXPECT_EQ(aligner.m_breaks, 0);
}

TEST_F(ReportTest, WholeRunOfAChainAgainstItselfAndAMovedCopy) {
  const std::vector<Point> pa = random_walk(45, 17);
  const std::vector<std::string> names = {"ALA", "GLY", "SER", "LYS", "TRP"};
  const auto r0 = axis_rotation(-1, 0.5, 2, 1.9);
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved copy" : "itself");
    ProteinChain a = make_chain(pa, names, "first:a");
    ProteinChain b = make_chain(move ? moved(pa, r0, {9, -8, 7}) : pa, names, "second");
    PairAligner aligner(&a, &b);
    // With sequential order the output must end in the PairAlign and PostAlign summaries.
    aligner.m_params.m_heuristic_start = 2;
    aligner.m_params.m_sequential_order = true;
    debug_level = level_information;
    ::testing::internal::CaptureStdout();
    aligner.align();
    aligner.report();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string summary =
        "(size=45) vs second (size=45)\n"
        "\tAligned = 45, RMSD = 0.000000\n"
        "\tBreak/Permutation = 0/0, SeqId = 1.000\n";
    EXPECT_NE(out.find("PairAlign: first:a " + summary), std::string::npos) << out;
    EXPECT_NE(out.find("PostAlign: first:a " + summary), std::string::npos) << out;
    // find returns the first PostAlign. It must lie exactly one summary's length before the end,
    // so that summary is the last output and PostAlign appears once.
    EXPECT_EQ(out.find("PostAlign"), out.size() - ("PostAlign: first:a " + summary).size());
  }
}

TEST_F(ReportTest, SummaryIsInformationAndHandlesNoPair) {
  ProteinChain a = make_chain({{1000, 0, 0}, {1004, 0, 0}}, {"ALA"}, "x");
  ProteinChain b = make_chain({{0, 0, 0}}, {"ALA"}, "y");
  PairAligner aligner(&a, &b);
  debug_level = level_information;
  ::testing::internal::CaptureStdout();
  aligner.report();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The expected SeqId is whatever printf writes for 0/0 under "%5.3f", so the platform's own
  // spelling of NaN is used. volatile keeps the division at run time.
  volatile double zero = 0.0;
  char identity[32];
  std::snprintf(identity, sizeof identity, "%5.3f", zero / zero);
  // With A at x = 1000 and 1004 and B at the origin, the aligner as constructed forms no pair.
  EXPECT_EQ(out, std::string("PairAlign: x (size=2) vs y (size=1)\n\tAligned = 0, RMSD = 0.000000\n"
                             "\tBreak/Permutation = 0/0, SeqId = ") +
                     identity + "\n");
  EXPECT_EQ(aligner.m_aligned, 0);

  debug_level = level_warning;  // not shown, but done all the same
  // Both A residues claim B0. The shift of -1000 puts A0 on B0 and A1 4 A from it, and report
  // keeps only A0's pair, even at warning level, where it prints nothing.
  aligner.m_map.assign(2, 0);
  aligner.m_translation[0] = -1000.0;
  ::testing::internal::CaptureStdout();
  aligner.report();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(aligner.m_aligned, 1);
  EXPECT_EQ(aligner.m_map, (ResidueMap{0, -1}));
}
