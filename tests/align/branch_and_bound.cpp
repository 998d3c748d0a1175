// Branch and bound: the order of its walk, its incumbents, and its keeping
// the iterative search's result when nothing beats it.
//
// With every weight 0 the superposition of any assignment is the identity
// (there is no weight to fit), so an assignment scores the sum over its
// pairs of (d^2 - lambda^2), with d the distance as the chains stand; the
// iterative search then matches nothing and leaves the first incumbent at 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

struct Incumbent {
  double score;
  int aligned;
  double rmsd;
};

// The incumbent lines that branch and bound writes at the debug level (the
// iterative search writes its own score line on standard output).
std::vector<Incumbent> incumbent_lines(const std::string& err) {
  std::vector<Incumbent> out;
  for (const std::string& line : split_lines(err)) {
    Incumbent inc;
    if (std::sscanf(line.c_str(), "\tScore: %lf, Aligned: %d, RMSD: %lf", &inc.score,
                    &inc.aligned, &inc.rmsd) == 3) {
      out.push_back(inc);
    }
  }
  return out;
}

struct SearchResult {
  std::vector<Incumbent> lines;
  ResidueMap map;
  double best_score;
  int aligned;
  double rmsd;
  double t[3];
  double r[9];
};

// Branch and bound on two chains with all weights `weight`, at debug level 5
// with standard error captured.
SearchResult run_branch_and_bound(const std::vector<Point>& a, const std::vector<Point>& b, double lambda,
                         double weight) {
  ProteinChain chain_a = make_chain(a), chain_b = make_chain(b);
  PairAligner aligner(&chain_a, &chain_b);
  aligner.m_params.m_lambda = lambda;
  aligner.m_weights.assign(static_cast<int>(a.size()), static_cast<int>(b.size()), weight);
  const int saved = debug_level;
  set_debug_level(5);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  aligner.branch_and_bound();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  set_debug_level(saved);
  SearchResult run;
  run.lines = incumbent_lines(err);
  run.map = aligner.m_map;
  run.best_score = aligner.m_best_score;
  run.aligned = aligner.m_aligned;
  run.rmsd = aligner.m_rmsd;
  for (int i = 0; i < 3; ++i) run.t[i] = aligner.m_translation[i];
  for (int i = 0; i < 9; ++i) run.r[i] = aligner.m_rotation[i];
  return run;
}

Point flat(double x, double y) { return {x, y, 0.0}; }

// Score of an assignment under the identity: sum of (d^2 - lambda^2).
double identity_score(const std::vector<Point>& a, const std::vector<Point>& b,
                      const std::vector<int>& assignment, double lambda) {
  double sum = 0.0;
  for (size_t k = 0; k < assignment.size(); ++k) {
    if (assignment[k] >= 0) sum += squared_distance(a[k], b[assignment[k]]) - lambda * lambda;
  }
  return sum;
}

int aligned_count(const std::vector<int>& assignment) {
  int n = 0;
  for (int v : assignment) n += v >= 0;
  return n;
}

}  // namespace

// Two residues on each side, lambda 3.  s_kj = d(A k, B j)^2 - 9.  With no
// choice for residue 0 pruned, the walk scores, in this order,
// (0, -1), (0, 1), (1, -1), (1, 0), (-2, 0), (-2, 1); it visits (0, -2),
// (1, -2), (-2, -1) and (-2, -2) without scoring them.  Each design makes a
// different subsequence of those six strict improvements of the incumbent
// (which starts at 0), and the stored map of the last one holds -2 for a
// residue decided unaligned and -1 for the undecided ones after it.
TEST(BranchAndBound, WalksTheTwoByTwoAssignmentsInOrder) {
  struct Design {
    const char* name;
    std::vector<Point> a, b;
    std::vector<std::vector<int>> incumbents;  // in the order found
  };
  const Design designs[] = {
      // s00 = -8, s01 = -5, s10 = -9, s11 = -4: (0,-1) -8, (0,1) -12, then
      // (1,-1) -5 is no better but not pruned (-5 - 9 < -12), and
      // (1,0) -14 wins; (-2,0) -9 and (-2,1) -4 do not
      {"the second residue's choices after the first's",
       {flat(-3, -3), flat(-3, -2)},
       {flat(-3, -2), flat(-1, -3)},
       {{0, -1}, {0, 1}, {1, 0}}},
      // s00 = -1, s01 = -8, s10 = 4, s11 = -5: (0,-1) -1, (0,1) -6,
      // (1,-1) -8; then (1,0) -4, (-2,0) 4 and (-2,1) -5 do not win
      {"a single pair scored as soon as it is given",
       {flat(-3, -2), flat(-3, -3)},
       {flat(-1, 0), flat(-3, -1)},
       {{0, -1}, {0, 1}, {1, -1}}},
      // s00 = 4, s01 = 7, s10 = -4, s11 = -5: (0,-1) 4 loses to 0, (0,1) -1
      // wins, (1,-1) 7 and (1,0) 3 lose, then residue 0 unaligned:
      // (-2,0) -4 and (-2,1) -5 win in this order
      {"residue 0 unaligned last, its partners in order",
       {flat(-3, -3), flat(-3, -1)},
       {flat(-1, 0), flat(-3, 1)},
       {{0, 1}, {-2, 0}, {-2, 1}}},
      // s00 = s01 = -5, s10 = s11 = 4: (1,-1) ties (0,-1) and is not taken
      {"an equal score is not taken: the earlier single pair stays",
       {flat(-3, -3), flat(-3, 0)},
       {flat(-1, -3), flat(-1, -3)},
       {{0, -1}}},
      // s00 = -9, s01 = -7, s10 = -7, s11 = -5: (0,1) and (1,0) both -14
      {"an equal score is not taken: the earlier pair of pairs stays",
       {flat(-3, -2), flat(-2, -3)},
       {flat(-3, -2), flat(-2, -1)},
       {{0, -1}, {0, 1}}},
  };
  const double lambda = 3.0;
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const SearchResult run = run_branch_and_bound(d.a, d.b, lambda, 0.0);
    ASSERT_EQ(run.lines.size(), d.incumbents.size());
    for (size_t k = 0; k < d.incumbents.size(); ++k) {
      const std::vector<int>& expected = d.incumbents[k];
      EXPECT_NEAR(run.lines[k].score, identity_score(d.a, d.b, expected, lambda), 1e-5) << k;
      EXPECT_EQ(run.lines[k].aligned, aligned_count(expected)) << k;
    }
    const std::vector<int>& last = d.incumbents.back();
    EXPECT_EQ(run.map, ResidueMap(last.begin(), last.end()));
    EXPECT_NEAR(run.best_score, identity_score(d.a, d.b, last, lambda), 1e-9);
    EXPECT_EQ(run.aligned, aligned_count(last));
    EXPECT_NEAR(run.rmsd * run.rmsd * run.aligned - run.aligned * lambda * lambda,
                run.best_score, 1e-9);
    // the stored transform is the one the incumbent was scored under
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.t[i], 0.0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(run.r[i], i % 4 == 0 ? 1.0 : 0.0);
  }
}

// The search is exhaustive and its bound never cuts off a better
// assignment: on small random instances the final score is the best of 0
// (the iterative search's) and every assignment's.  The best assignment
// never holds a pair beyond lambda (dropping it would lower the score), so
// it is the best order-free matching at cut-off lambda with unit weights.
TEST(BranchAndBound, FindsTheBestAssignmentOnSmallRandomInstances) {
  std::mt19937 engine(4105);
  std::uniform_real_distribution<double> coord(0.0, 7.0);
  std::uniform_real_distribution<double> lambdas(1.5, 4.5);
  for (int len_a = 1; len_a <= 4; ++len_a) {
    for (int len_b = 1; len_b <= 4; ++len_b) {
      for (int seed = 0; seed < 4; ++seed) {
        std::vector<Point> a, b;
        for (int k = 0; k < len_a; ++k) a.push_back({coord(engine), coord(engine), coord(engine)});
        for (int k = 0; k < len_b; ++k) b.push_back({coord(engine), coord(engine), coord(engine)});
        const double lambda = lambdas(engine);
        const SearchResult run = run_branch_and_bound(a, b, lambda, 0.0);
        const std::string what = std::to_string(len_a) + "x" + std::to_string(len_b) + " seed " +
                                 std::to_string(seed);
        const WeightRows ones(len_a, std::vector<double>(len_b, 1.0));
        const double optimum = std::min(0.0, brute_force_matching(a, b, ones, lambda));
        EXPECT_NEAR(run.best_score, optimum, 1e-9 * std::max(1.0, std::fabs(optimum))) << what;
        if (optimum < 0.0) {
          const std::vector<int> map(run.map.begin(), run.map.end());
          EXPECT_NEAR(identity_score(a, b, map, lambda), run.best_score, 1e-9) << what;
          EXPECT_EQ(run.aligned, aligned_count(map)) << what;
        }
      }
    }
  }
}

// When no assignment beats the iterative search's score, the aligner holds
// exactly what the iterative search left, and no incumbent line is written.
// Weights of 10 make every matching score ten times what an assignment of
// the same pairs scores, so the first incumbent cannot be beaten.
TEST(BranchAndBound, KeepsTheIterativeSearchResultWhenNothingBeatsIt) {
  const std::vector<Point> base = random_walk(5, 11);
  const std::array<double, 9> rot = axis_rotation(0.3, -1.0, 0.8, 1.1);
  std::vector<Point> b = moved(base, rot, {4.0, 1.0, -2.0});
  b[2][0] += 0.8;
  b.pop_back();

  ProteinChain chain_a = make_chain(base), chain_b = make_chain(b);
  PairAligner reference(&chain_a, &chain_b);
  reference.m_weights.assign(5, 4, 10.0);
  const int saved = debug_level;
  set_debug_level(0);
  reference.iterative_search();
  set_debug_level(saved);
  ASSERT_LT(reference.m_best_score, -4 * 36.0);

  const SearchResult run = run_branch_and_bound(base, b, 6.0, 10.0);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.map, reference.m_map);
  EXPECT_EQ(run.best_score, reference.m_best_score);
  EXPECT_EQ(run.aligned, reference.m_aligned);
  EXPECT_EQ(run.rmsd, reference.m_rmsd);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run.t[i], reference.m_translation[i]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(run.r[i], reference.m_rotation[i]);
}
