// The local-structure ("LS") residue-pair weights and the align operation.
#include <gtest/gtest.h>

#include <cmath>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

double distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Mean absolute difference of the internal distances of the windows of
// eight residues starting at l in a and at m in b, straight from the points.
double window_difference(const std::vector<Point>& a, int l, const std::vector<Point>& b, int m) {
  // The sum runs over all 64 ordered pairs (i, j), both orders and i == j included, and the mean
  // divides by 64.
  double sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      sum += std::fabs(distance(a[l + i], a[l + j]) - distance(b[m + i], b[m + j]));
    }
  }
  return sum / 64.0;
}

struct ShapeCase {
  int len_a, len_b;
};

}  // namespace

TEST(LsWeights, WindowWeightsAndZeroBorders) {
  const ShapeCase cases[] = {{10, 12}, {12, 10}, {8, 12}, {9, 9}, {12, 12}};
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.len_a) + " x " + std::to_string(c.len_b));
    const std::vector<Point> pa = random_walk(c.len_a, 30 + c.len_a);
    const std::vector<Point> pb = random_walk(c.len_b, 60 + c.len_b);
    ProteinChain a = make_chain(pa);
    ProteinChain b = make_chain(pb);
    PairAligner aligner(&a, &b);
    aligner.compute_weights();
    ASSERT_EQ(aligner.m_weights.rows(), c.len_a);
    ASSERT_EQ(aligner.m_weights.cols(), c.len_b);

    // A chain of length n has n - 7 windows of eight starting at 0 to n - 8; length 10 gives 3
    // windows starting at 0, 1 and 2.
    const int n_a = c.len_a - 7, n_b = c.len_b - 7;
    double maxdiff = 0.0;
    for (int l = 0; l < n_a; ++l) {
      for (int m = 0; m < n_b; ++m) maxdiff = std::max(maxdiff, window_difference(pa, l, pb, m));
    }
    // Expected weights below divide by maxdiff, so it must be positive.
    ASSERT_GT(maxdiff, 0.0);
    int zero_windows = 0;
    for (int k = 0; k < c.len_a; ++k) {
      for (int j = 0; j < c.len_b; ++j) {
        const double w = aligner.m_weights[k][j];
        // Residues past the last window start weigh 0 in every row and column.
        if (k >= n_a || j >= n_b) {
          EXPECT_EQ(w, 0.0) << k << "," << j;
          continue;
        }
        // Identical windows give 1 and the most different pair gives 0; for example, maxdiff 4 and
        // difference 1 give 0.75.
        const double expected = (maxdiff - window_difference(pa, k, pb, j)) / maxdiff;
        EXPECT_NEAR(w, expected, 1e-12) << k << "," << j;
        EXPECT_GE(w, 0.0);
        EXPECT_LE(w, 1.0);
        if (w == 0.0) ++zero_windows;
      }
    }
    // The window pair that sets maxdiff gets exactly 0.
    EXPECT_GE(zero_windows, 1);  // the most different window pair
  }
}

TEST(LsWeights, SimilarWindowsWeighMore) {
  // B holds A's first ten residues (moved) and then ten unrelated ones
  const std::vector<Point> pa = random_walk(10, 1);
  // A rigid motion keeps internal distances, so B's windows 0 to 2 match A's windows 0 to 2 up to
  // rounding.
  std::vector<Point> pb = moved(pa, axis_rotation(1, 1, 1, 1.0), {4, 0, 0});
  // The unrelated tail lies 100 away along x, so windows that reach into it differ strongly from
  // A's and maxdiff is large.
  for (const Point& p : random_walk(10, 2)) pb.push_back({p[0] + 100.0, p[1], p[2]});
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pb);
  PairAligner aligner(&a, &b);
  aligner.compute_weights();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(aligner.m_weights[k][k], 1.0, 1e-12);  // same window, moved
  }
}

// With one window pair per chain, that pair is also the most different one, so its weight is (max
// - d)/max = 0; chains of seven have no window at all.
TEST(LsWeights, ChainsOfEightAndShorterWeighNothing) {
  const std::vector<Point> p8 = random_walk(8, 3);
  const std::vector<Point> q8 = random_walk(8, 4);
  const std::vector<Point> p7 = random_walk(7, 5);
  const std::vector<Point> p12 = random_walk(12, 6);
  struct Case {
    const std::vector<Point>* a;
    const std::vector<Point>* b;
  } cases[] = {
      {&p8, &q8},   // one window pair, and its difference is the largest
      {&p7, &p12},  // no window in A
      {&p12, &p7},  // no window in B
      {&p7, &p7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a->size()) + " x " + std::to_string(c.b->size()));
    ProteinChain a = make_chain(*c.a);
    ProteinChain b = make_chain(*c.b);
    PairAligner aligner(&a, &b);
    aligner.compute_weights();
    // Even with no windows, the matrix is still sized len_a by len_b.
    ASSERT_EQ(aligner.m_weights.rows(), static_cast<int>(c.a->size()));
    ASSERT_EQ(aligner.m_weights.cols(), static_cast<int>(c.b->size()));
    for (int k = 0; k < aligner.m_weights.rows(); ++k) {
      for (int j = 0; j < aligner.m_weights.cols(); ++j) {
        EXPECT_EQ(aligner.m_weights[k][j], 0.0) << k << "," << j;
      }
    }
  }
}

// The only window pair differs by 0, so the largest difference is 0 too; the weight still comes
// out exactly 1 rather than a 0/0 division, and every other entry lies past the window starts.
TEST(LsWeights, ExactlyEqualChainsOfEightWeighOne) {
  const std::vector<Point> p8 = random_walk(8, 3);
  ProteinChain a = make_chain(p8);
  ProteinChain b = make_chain(p8);
  PairAligner aligner(&a, &b);
  aligner.compute_weights();
  EXPECT_EQ(aligner.m_weights[0][0], 1.0);
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 8; ++j) {
      if (k != 0 || j != 0) {
        EXPECT_EQ(aligner.m_weights[k][j], 0.0);
      }
    }
  }
}

// Only the exact name "LS" computes weights: lower case, a trailing space, empty and unknown names
// all leave zeros.
TEST(LsWeights, OtherMethodNamesLeaveTheMatrixZero) {
  const std::vector<Point> pa = random_walk(12, 7);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pa);
  for (const char* method : {"ls", "LS ", "", "XX"}) {
    SCOPED_TRACE(method);
    PairAligner aligner(&a, &b);
    // The 3x4 matrix of 7s shows that compute_weights reshapes to 12x12 and clears old values even
    // when it computes nothing.
    aligner.m_weights.assign(3, 4, 7.0);  // reshaped and cleared
    aligner.m_params.m_weight_method = method;
    aligner.compute_weights();
    ASSERT_EQ(aligner.m_weights.rows(), 12);
    ASSERT_EQ(aligner.m_weights.cols(), 12);
    for (int k = 0; k < 12; ++k) {
      for (int j = 0; j < 12; ++j) EXPECT_EQ(aligner.m_weights[k][j], 0.0);
    }
  }
}

// With either chain empty, align returns 0 after one warning, zeroes the counters and rmsd, leaves
// the weights empty and keeps the map unchanged.
TEST(Align, EmptyChainWarnsAndAlignsNothing) {
  const int saved = debug_level;
  debug_level = level_warning;
  ProteinChain a = make_chain(random_walk(10, 1));
  ProteinChain empty = make_chain({});
  for (int side = 0; side < 2; ++side) {
    PairAligner aligner = side == 0 ? PairAligner(&a, &empty) : PairAligner(&empty, &a);
    // Nonzero values set beforehand show that align resets them.
    aligner.m_aligned = 5;
    aligner.m_rmsd = 3.0;
    const ResidueMap before = aligner.m_map;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(aligner.align(), 0.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: Attmpt to align empty chain!\n");
    EXPECT_EQ(aligner.m_aligned, 0);
    EXPECT_EQ(aligner.m_breaks, 0);
    EXPECT_EQ(aligner.m_permutations, 0);
    EXPECT_EQ(aligner.m_rmsd, 0.0);
    EXPECT_TRUE(aligner.m_weights.empty());
    EXPECT_EQ(aligner.m_map, before);
  }
  debug_level = saved;
}

// After report leaves unit weights, the next align must rebuild weights identical to those a fresh
// aligner computes.
TEST(Align, RebuildsTheWeightsAfterUnitWeights) {
  const int saved = debug_level;
  debug_level = 0;
  const std::vector<Point> pa = random_walk(14, 9);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(random_walk(16, 10));
  PairAligner aligner(&a, &b);
  aligner.m_params.m_heuristic_start = 2;
  aligner.align();
  aligner.report();  // unit weights now
  aligner.align();
  PairAligner fresh(&a, &b);
  fresh.compute_weights();
  for (int k = 0; k < 14; ++k) {
    for (int j = 0; j < 16; ++j) EXPECT_EQ(aligner.m_weights[k][j], fresh.m_weights[k][j]);
  }
  debug_level = saved;
}
