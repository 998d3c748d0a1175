// The aligner's state and the statistics of a residue map.
#include <gtest/gtest.h>

#include <cmath>

#include "align/pair_aligner.h"
#include "align_fixtures.h"

using align_fixtures::make_chain;
using align_fixtures::Point;

namespace {

// Places n points 3.8 apart along the x axis, so these tests can build chains of any residue
// count.
std::vector<Point> line_points(int n) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) p.push_back({3.8 * i, 0.0, 0.0});
  return p;
}

// An aligner whose chain A has as many residues as the map.
struct MapCase {
  // The residue map handed to the aligner, one entry per residue of chain A; negative entries are
  // unaligned.
  std::vector<int32_t> map;
  // The count that the aligner is expected to return for this map.
  int expected;
};

// Chain A gets exactly map.size() residues so that m_len_a matches the map length; chain B has 10
// residues in every case.
int breaks_of(const std::vector<int32_t>& map) {
  ProteinChain a = make_chain(line_points(static_cast<int>(map.size())));
  ProteinChain b = make_chain(line_points(10));
  PairAligner aligner(&a, &b);
  return aligner.count_breaks(map);
}

int permutations_of(const std::vector<int32_t>& map) {
  ProteinChain a = make_chain(line_points(static_cast<int>(map.size())));
  ProteinChain b = make_chain(line_points(10));
  PairAligner aligner(&a, &b);
  return aligner.count_permutations(map);
}

}  // namespace

TEST(PairAlignerState, ConstructorSetsDefaultsAndUnalignedMap) {
  ProteinChain a = make_chain(line_points(5));
  ProteinChain b = make_chain(line_points(3));
  PairAligner aligner(&a, &b);
  // The aligner stores the pointers it is given, and takes m_len_a and m_len_b from the two
  // chains.
  EXPECT_EQ(aligner.m_chain_a, &a);
  EXPECT_EQ(aligner.m_chain_b, &b);
  EXPECT_EQ(aligner.m_len_a, 5);
  EXPECT_EQ(aligner.m_len_b, 3);
  EXPECT_EQ(aligner.m_map, (ResidueMap{-1, -1, -1, -1, -1}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(aligner.m_translation[i], 0.0);
  // The rotation is a flat 3x3 array, and i % 4 == 0 holds only at indices 0, 4 and 8, its
  // diagonal, so this checks for the identity.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(aligner.m_rotation[i], (i % 4 == 0) ? 1.0 : 0.0);
  EXPECT_TRUE(aligner.m_weights.empty());
  // the parameter block's own defaults (the options replace them)
  EXPECT_EQ(aligner.m_params.m_lambda, 6.0);
  EXPECT_EQ(aligner.m_params.m_heuristic_start, 0);
  EXPECT_FALSE(aligner.m_params.m_branch_and_bound);
  EXPECT_FALSE(aligner.m_params.m_sequential_order);
  EXPECT_FALSE(aligner.m_params.m_annealing);
  EXPECT_EQ(aligner.m_params.m_annealing_initial, 60.0);
  EXPECT_EQ(aligner.m_params.m_annealing_rate, 0.4);
  EXPECT_EQ(aligner.m_params.m_weight_method, "LS");
  EXPECT_EQ(aligner.m_params.m_ls_window, 8);
}

TEST(PairAlignerState, SetChainWithoutChainsAtConstruction) {
  ProteinChain five = make_chain(line_points(5));
  ProteinChain seven = make_chain(line_points(7));
  // Null chains give lengths of zero and an empty map.
  PairAligner aligner(nullptr, nullptr);
  EXPECT_EQ(aligner.m_len_a, 0);
  EXPECT_EQ(aligner.m_len_b, 0);
  EXPECT_TRUE(aligner.m_map.empty());

  // Index 0 replaces chain A and resizes the map to its length; chain B is untouched.
  aligner.set_chain(0, &five);
  EXPECT_EQ(aligner.m_chain_a, &five);
  EXPECT_EQ(aligner.m_len_a, 5);
  EXPECT_EQ(aligner.m_map.size(), 5u);
  EXPECT_EQ(aligner.m_chain_b, nullptr);

  // Index 1 replaces chain B and leaves m_len_a and the map as they were.
  aligner.set_chain(1, &seven);
  EXPECT_EQ(aligner.m_chain_b, &seven);
  EXPECT_EQ(aligner.m_len_b, 7);
  EXPECT_EQ(aligner.m_len_a, 5);
}

TEST(PairAlignerState, SetChainKeepsOrGrowsTheMap) {
  ProteinChain a = make_chain(line_points(3));
  ProteinChain same = make_chain(line_points(3));
  ProteinChain longer = make_chain(line_points(5));
  PairAligner aligner(&a, &a);
  // The map is set by hand so the test can see which entries survive each call.
  aligner.m_map = {2, -1, 0};

  aligner.set_chain(0, &same);  // same count: the pointer only
  EXPECT_EQ(aligner.m_chain_a, &same);
  EXPECT_EQ(aligner.m_map, (ResidueMap{2, -1, 0}));

  aligner.set_chain(0, &longer);  // the old entries stay, the new ones hold 0
  EXPECT_EQ(aligner.m_len_a, 5);
  EXPECT_EQ(aligner.m_map, (ResidueMap{2, -1, 0, 0, 0}));

  aligner.set_chain(0, nullptr);  // a null chain changes the pointer alone
  EXPECT_EQ(aligner.m_chain_a, nullptr);
  EXPECT_EQ(aligner.m_len_a, 5);
  aligner.set_chain(1, nullptr);
  EXPECT_EQ(aligner.m_chain_b, nullptr);
  // m_len_b is still 3 because chain B was &a at construction.
  EXPECT_EQ(aligner.m_len_b, 3);
}

TEST(PairAlignerState, SetSolutionCopiesTransformAndFirstEntries) {
  ProteinChain a = make_chain(line_points(3));
  PairAligner aligner(&a, &a);
  const double t[3] = {1.0, 2.0, 3.0};
  const double r[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  // The map has 5 entries but m_len_a is 3, so only {2, 1, 0} are kept and both 9s are dropped.
  aligner.set_solution(t, r, ResidueMap{2, 1, 0, 9, 9});
  EXPECT_EQ(aligner.m_map, (ResidueMap{2, 1, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(aligner.m_translation[i], t[i]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(aligner.m_rotation[i], r[i]);
}

TEST(PairAlignerStatistics, AlignedCountsEveryNonNegativeEntry) {
  ProteinChain a = make_chain(line_points(4));
  PairAligner aligner(&a, &a);
  // -2 is unaligned just like -1, so only the 3 and the 0 are counted.
  EXPECT_EQ(aligner.count_aligned({3, -1, -2, 0}), 2);
  EXPECT_EQ(aligner.count_aligned({-1, -1, -1, -1}), 0);
  // only the first m_len_a entries count
  EXPECT_EQ(aligner.count_aligned({0, 1, 2, 3, 4, 5}), 4);
}

TEST(PairAlignerStatistics, Breaks) {
  // As the cases show, leading and trailing unaligned runs add nothing, while an interior
  // unaligned run or a step of more than one adds a break; for {0, 5, 1, 6}, the steps 0→5, 5→1
  // and 1→6 each add one, giving 3.
  const MapCase cases[] = {
      {{0, 1, 2, 3}, 0},  {{3, 2, 1}, 0},       {{0, 1, 5, 6}, 1},   {{0, -1, 1}, 1},
      {{0, -1, 7}, 1},    {{-1, -1, 4, 5}, 0},  {{4, 5, -1, -1}, 0}, {{4, 9, -1}, 1},
      {{-1, -1}, 0},      {{5}, 0},             {{-1}, 0},           {{}, 0},
      {{0, -2, 1}, 1},    {{0, -1, 2, -1, 4}, 2}, {{0, 5, 1, 6}, 3}, {{2, 3, -1, -1, 9, 10}, 1},
  };
  for (const MapCase& c : cases) {
    // Prints the map, so a failure shows which case broke.
    SCOPED_TRACE(::testing::PrintToString(c.map));
    EXPECT_EQ(breaks_of(c.map), c.expected);
  }
}

TEST(PairAlignerStatistics, Permutations) {
  // The expected counts follow descents between consecutive aligned entries, with unaligned
  // entries skipped: in {0, 9, 1, 8, 2}, 9→1 and 8→2 give 2, and the equal pair {1, 1} gives 0.
  const MapCase cases[] = {
      {{0, 1, 2}, 0}, {{2, 0, 1}, 1}, {{2, 1, 0}, 2}, {{5, -1, 3, -2, 4}, 1},
      {{}, 0},        {{-1, -1}, 0},  {{1, 1}, 0},    {{0, 9, 1, 8, 2}, 2},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.map));
    EXPECT_EQ(permutations_of(c.map), c.expected);
  }
}

// Identity is the share of aligned A residues whose name matches that of the mapped B residue.
TEST(PairAlignerStatistics, SequenceIdentity) {
  ProteinChain a = make_chain(line_points(4), {"ALA", "GLY", "SER", "TRP"});
  ProteinChain b = make_chain(line_points(3), {"ALA", "TRP", "GLY"});
  PairAligner aligner(&a, &b);
  EXPECT_DOUBLE_EQ(aligner.sequence_identity({0, 0, -1, -1}), 0.5);    // ALA-ALA, GLY-ALA
  EXPECT_DOUBLE_EQ(aligner.sequence_identity({0, 2, -1, 1}), 1.0);     // all three equal
  EXPECT_DOUBLE_EQ(aligner.sequence_identity({1, -2, 0, 2}), 0.0);     // none equal
  // GLY maps to GLY and SER maps to TRP, so 1 of the 2 aligned residues match.
  EXPECT_DOUBLE_EQ(aligner.sequence_identity({-1, 2, 1, -1}), 0.5);
  // With no aligned residues the ratio is 0/0, which gives NaN rather than zero.
  EXPECT_TRUE(std::isnan(aligner.sequence_identity({-1, -1, -1, -1})));
}
