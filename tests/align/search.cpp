// Heuristic starts and the iterative search.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

std::vector<Point> line_points(int n) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) p.push_back({3.8 * i, 0.0, 0.0});
  return p;
}

// A start as the ranges it lays: A first..last on B first..
struct Block {
  int a_first, a_last, b_first;
};

ResidueMap block_map(int len_a, const Block& block) {
  ResidueMap map(len_a, -1);
  for (int i = block.a_first; i <= block.a_last; ++i) map[i] = block.b_first + (i - block.a_first);
  return map;
}

struct StartCase {
  int level, len_a, len_b;
  std::vector<Block> starts;
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_level_ = debug_level; }
  void TearDown() override { debug_level = saved_level_; }
  int saved_level_ = 0;
};

}  // namespace

TEST(InitialSolution, StartsOfEveryLevel) {
  const StartCase cases[] = {
      {2, 100, 100, {{0, 49, 0}, {0, 49, 50}, {50, 99, 0}, {50, 99, 50}}},
      {2, 100, 120, {{0, 59, 0}, {0, 59, 60}, {60, 99, 0}, {60, 99, 60}}},
      {3, 10, 4, {{0, 3, 0}, {4, 7, 0}, {8, 9, 0}}},
      {1, 5, 3, {{0, 2, 0}}},
      {1, 3, 5, {{0, 2, 0}}},
      {4, 3, 2, {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 2, 0}, {2, 2, 1}}},
      {0, 7, 5, {{0, 4, 0}}},
      {-3, 4, 6, {{0, 3, 0}}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.len_a) + " x " +
                 std::to_string(c.len_b));
    ProteinChain a = make_chain(line_points(c.len_a));
    ProteinChain b = make_chain(line_points(c.len_b));
    PairAligner aligner(&a, &b);
    aligner.m_params.m_heuristic_start = c.level;
    ResidueMap map(c.len_a, 0);
    for (size_t k = 0; k < c.starts.size(); ++k) {
      ASSERT_TRUE(aligner.initial_solution(static_cast<int>(k), map)) << "start " << k;
      EXPECT_EQ(map, block_map(c.len_a, c.starts[k])) << "start " << k;
    }
    EXPECT_FALSE(aligner.initial_solution(static_cast<int>(c.starts.size()), map));
    EXPECT_EQ(map, ResidueMap(c.len_a, -1));
  }
}

TEST(InitialSolution, LevelAtLeastBothCountsGivesSinglePairs) {
  ProteinChain a = make_chain(line_points(4));
  ProteinChain b = make_chain(line_points(3));
  for (int level : {4, 5, 1000, INT_MAX - 1, INT_MAX}) {
    SCOPED_TRACE(level);
    PairAligner aligner(&a, &b);
    aligner.m_params.m_heuristic_start = level;
    ResidueMap map(4, 0);
    for (int k = 0; k < 12; ++k) {
      ASSERT_TRUE(aligner.initial_solution(k, map));
      ResidueMap expected(4, -1);
      expected[k / 3] = k % 3;
      EXPECT_EQ(map, expected);
    }
    EXPECT_FALSE(aligner.initial_solution(12, map));
  }
}

TEST_F(SearchTest, ChainAgainstAMovedCopyOfItself) {
  const std::vector<Point> pa = random_walk(40, 21);
  const auto r0 = axis_rotation(2.0, -1.0, 0.5, 2.5);
  const Point t0 = {-20.0, 7.5, 3.0};
  ProteinChain a = make_chain(pa, {"ALA", "GLY", "LEU"}, "moved");
  ProteinChain b = make_chain(moved(pa, r0, t0), {"ALA", "GLY", "LEU"}, "fixed");
  PairAligner aligner(&a, &b);
  aligner.m_params.m_heuristic_start = 2;
  debug_level = level_warning;
  aligner.align();
  // the last window's residues weigh 0 and need not be matched by the search
  EXPECT_GE(aligner.m_aligned, 33);
  EXPECT_EQ(aligner.m_aligned, aligner.count_aligned(aligner.m_map));
  EXPECT_NEAR(aligner.m_rmsd, 0.0, 1e-6);
  for (int k = 0; k < 40; ++k) {
    if (aligner.m_map[k] >= 0) {
      EXPECT_EQ(aligner.m_map[k], k);
    }
  }
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(aligner.m_rotation[i], r0[i], 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(aligner.m_translation[i], t0[i], 1e-8);
  EXPECT_LT(aligner.m_best_score, 0.0);
}

TEST_F(SearchTest, MessagesOfEachStart) {
  const std::vector<Point> pa = random_walk(24, 4);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, axis_rotation(0, 0, 1, 0.3), {1, 0, 0}));
  PairAligner aligner(&a, &b);
  aligner.m_params.m_heuristic_start = 2;
  debug_level = level_debug;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  aligner.align();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  // four starts: initial line, score line and the rule, nothing else
  const std::vector<std::string> lines = split_lines(out);
  ASSERT_EQ(lines.size(), 12u) << out;
  const std::string rule(79, '=');
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(lines[3 * s].rfind("\tInitial solution: ", 0), 0u) << lines[3 * s];
    EXPECT_EQ(lines[3 * s + 1].rfind("\tScore: ", 0), 0u) << lines[3 * s + 1];
    EXPECT_NE(lines[3 * s + 1].find(", Aligned: "), std::string::npos);
    EXPECT_NE(lines[3 * s + 1].find(", RMSD: "), std::string::npos);
    EXPECT_EQ(lines[3 * s + 2], rule);
  }
  // every iteration's score on standard error, each a tab and a number
  std::istringstream in(err);
  std::string line;
  int scores = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '\t') continue;
    char* end = nullptr;
    std::strtod(line.c_str() + 1, &end);
    EXPECT_EQ(*end, '\0') << line;
    ++scores;
  }
  EXPECT_GE(scores, 8);  // at least two matchings per start
  // the kept score is the lowest of the score lines, the first one on ties
  double lowest = INFINITY;
  for (int s = 0; s < 4; ++s) {
    const double v = std::strtod(lines[3 * s + 1].c_str() + 8, nullptr);
    lowest = std::min(lowest, v);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%f", aligner.m_best_score);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%f", lowest);
  EXPECT_STREQ(text, expected);
}

TEST_F(SearchTest, AnnealingRunsItsStagesDownToTheStopValue) {
  const std::vector<Point> pa = random_walk(20, 8);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, axis_rotation(1, 0, 0, 0.2), {0, 2, 0}));
  struct AnnealCase {
    double initial, rate;
    std::vector<double> cutoffs;  // the stages' cut-offs, lambda 6
  };
  std::vector<double> defaults;
  for (double t = 60.0; t > 0.01; t = t * 0.4) defaults.push_back(t + 6.0);
  ASSERT_EQ(defaults.size(), 10u);
  const AnnealCase cases[] = {
      {60.0, 0.4, defaults},
      {0.01, 0.4, {6.01}},
      {0.5, 0.1, {6.5, 6.05}},
      // a negative rate: the second value is positive, the third not
      {-0.5, -4.0, {5.5, 8.0}},
  };
  for (const AnnealCase& c : cases) {
    SCOPED_TRACE(c.initial);
    PairAligner aligner(&a, &b);
    aligner.m_params.m_heuristic_start = 0;  // one start
    aligner.m_params.m_annealing = true;
    aligner.m_params.m_annealing_initial = c.initial;
    aligner.m_params.m_annealing_rate = c.rate;
    debug_level = level_debug;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    aligner.align();
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // the distinct cut-offs in the order of the "\t<cutoff>, <score>" lines
    std::vector<std::string> seen;
    int per_stage = 0;
    std::vector<int> counts;
    for (const std::string& line : split_lines(err)) {
      const size_t comma = line.find(", ");
      if (line.empty() || line[0] != '\t' || comma == std::string::npos) continue;
      const std::string cutoff = line.substr(1, comma - 1);
      if (seen.empty() || seen.back() != cutoff) {
        if (!seen.empty()) counts.push_back(per_stage);
        seen.push_back(cutoff);
        per_stage = 0;
      }
      ++per_stage;
    }
    counts.push_back(per_stage);
    ASSERT_EQ(seen.size(), c.cutoffs.size()) << err;
    // the walk that the front end checks counts the stages that ran
    const AnnealingWalk walk = walk_annealing_schedule(aligner.m_params, 100000);
    EXPECT_EQ(walk.stages, static_cast<int>(seen.size()));
    EXPECT_EQ(walk.bad_stage, 0);
    for (size_t i = 0; i < seen.size(); ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", c.cutoffs[i]);
      EXPECT_EQ(seen[i], text);
      EXPECT_GE(counts[i], 2);  // each stage matches at least twice
    }
  }
}

namespace {

// The cut-offs of the first stages of a schedule, at most cap of them, one
// by one as the search's loop makes them.
std::vector<double> first_cutoffs(double initial, double rate, double lambda, size_t cap) {
  std::vector<double> cutoffs;
  double t = initial;
  for (;;) {
    cutoffs.push_back(t + lambda);
    t = t * rate;
    if (!(t > 0.01) || cutoffs.size() == cap) return cutoffs;
  }
}

}  // namespace

TEST(AnnealingWalk, CountsTheStagesAndFindsTheFirstCutoffOutOfBounds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct WalkCase {
    double initial, rate, lambda;
    int limit;
    int stages;     // expected; -1: only as the brute-force walk says
    int bad_stage;  // expected
  };
  const WalkCase cases[] = {
      {60.0, 0.4, 6.0, 100000, 10, 0},  // the defaults
      {60.0, 0.4, 6.0, 10, 10, 0},      // a limit of exactly the count
      {60.0, 0.4, 6.0, 9, 10, 0},       // one below: the walk stops past it
      {0.01, 0.4, 6.0, 100000, 1, 0},
      {0.005, 0.4, 6.0, 100000, 1, 0},
      {10.0, 0.9, 6.0, 100000, -1, 0},
      {1e3, 0.99, 6.0, 100000, 1146, 0},
      {60.0, 0.99, 6.0, 100000, 866, 0},
      {60.0, 0.9999, 6.0, 100000, 86991, 0},
      {220.37, 0.9999, 6.0, 100000, 100000, 0},  // the largest count accepted
      {220.38, 0.9999, 6.0, 100000, 100001, 0},  // the smallest refused
      {60.0, 0.99999, 6.0, 100000, 100001, 0},
      {60.0, 0.9999999999999999, 6.0, 100000, 100001, 0},
      {60.0, 0.0, 6.0, 100000, 1, 0},
      {60.0, -0.5, 6.0, 100000, 1, 0},
      {-1.0, -2.0, 6.0, 100000, 2, 0},
      {-1.0, -1e300, 6.0, 100000, 2, 2},  // the second value is 1e300
      {inf, 0.0, 6.0, 100000, 1, 1},
      {-inf, 0.4, 6.0, 100000, 1, 1},
      {nan, 0.4, 6.0, 100000, 1, 1},
      {-1e155, 0.4, 6.0, 100000, 1, 1},
      {1e150, 0.4, 6.0, 100000, -1, 0},     // 1e150 + 6 rounds to 1e150
      {1.0000001e150, 0.4, 0.0, 100000, 1, 1},
      {1e150, 0.4, 1e150, 100000, 1, 1},    // the sum is past the bound
      {0.0, 0.4, -1e150, 100000, 1, 0},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << " " << c.rate << " " << c.lambda << " "
                                    << c.limit);
    AlignParams params;
    params.m_annealing_initial = c.initial;
    params.m_annealing_rate = c.rate;
    params.m_lambda = c.lambda;
    const AnnealingWalk walk = walk_annealing_schedule(params, c.limit);

    // By brute force: the first limit + 1 stages, and the first of them with
    // a cut-off that is not a finite number of at most 1e150.
    const std::vector<double> cutoffs =
        first_cutoffs(c.initial, c.rate, c.lambda, static_cast<size_t>(c.limit) + 1);
    int stages = static_cast<int>(cutoffs.size());
    int bad_stage = 0;
    for (size_t i = 0; i < cutoffs.size(); ++i) {
      if (!(std::isfinite(cutoffs[i]) && std::fabs(cutoffs[i]) <= 1e150)) {
        bad_stage = static_cast<int>(i) + 1;
        stages = bad_stage;
        break;
      }
    }
    EXPECT_EQ(walk.stages, stages);
    EXPECT_EQ(walk.bad_stage, bad_stage);
    if (c.stages >= 0) {
      EXPECT_EQ(walk.stages, c.stages);
    }
    EXPECT_EQ(walk.bad_stage, c.bad_stage);
    if (bad_stage > 0) {
      const double bad = cutoffs[static_cast<size_t>(bad_stage) - 1];
      EXPECT_TRUE(std::isnan(bad) ? std::isnan(walk.bad_cutoff) : walk.bad_cutoff == bad);
    }
  }
}
