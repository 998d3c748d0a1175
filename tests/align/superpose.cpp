// Weighted superposition: known motions recovered, mirror images, weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

// Holds what one superpose call writes: the translation t, the rotation r in row-major order
// (weighted_error applies it as r[3*i+j], mapping an A point x to r*x+t near its B partner), and
// the call's return value.
struct Fit {
  double t[3];
  double r[9];
  bool ok;
};

// The fields of f are not initialised before the call, so tests that must see whether superpose
// writes t and r fill a Fit by hand instead of using this helper.
Fit fit(PairAligner& aligner, const ResidueMap& map) {
  Fit f;
  f.ok = aligner.superpose(f.t, f.r, map);
  return f;
}

// Cofactor expansion along the first row; a proper rotation gives +1 and a reflection -1.
double det3(const double* r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// Weighted sum of squared distances of the pairs of map under (t, r).
double weighted_error(const PairAligner& aligner, const ResidueMap& map, const double* t,
                      const double* r) {
  double sum = 0.0;
  // Each A residue k pairs with B residue map[k]; every negative entry, -1 or -2, counts as
  // unaligned and is skipped.
  for (int k = 0; k < aligner.m_len_a; ++k) {
    const int j = map[k];
    if (j < 0) continue;
    const AtomRecord& a = aligner.m_chain_a->m_residues[k];
    const AtomRecord& b = aligner.m_chain_b->m_residues[j];
    const double x[3] = {a.m_x, a.m_y, a.m_z};
    const double y[3] = {b.m_x, b.m_y, b.m_z};
    for (int i = 0; i < 3; ++i) {
      // m is component i of r*x + t, the A point carried onto B, so the error is measured in B's
      // frame with the pair's weight m_weights[k][j].
      const double m = r[3 * i] * x[0] + r[3 * i + 1] * x[1] + r[3 * i + 2] * x[2] + t[i];
      sum += aligner.m_weights[k][j] * (m - y[i]) * (m - y[i]);
    }
  }
  return sum;
}

// r2 = q * r, q a small rotation about a coordinate axis.
void perturb(const double* r, int axis, double angle, double* out) {
  // The booleans become 0 or 1, so axis 0 gives the axis (1, 0, 0).
  std::array<double, 9> q = axis_rotation(axis == 0, axis == 1, axis == 2, angle);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // out = q * r, row i of q times column j of r; a product of two rotations stays a rotation,
      // so the perturbed matrix is a valid competitor.
      out[3 * i + j] = q[3 * i] * r[j] + q[3 * i + 1] * r[3 + j] + q[3 * i + 2] * r[6 + j];
    }
  }
}

class SuperposeTest : public ::testing::Test {
 protected:
  // debug_level is global; restoring it keeps a test that raises it from changing the output of
  // later tests.
  void SetUp() override { saved_level_ = debug_level; }
  void TearDown() override { debug_level = saved_level_; }
  int saved_level_ = 0;
};

}  // namespace

// B is A moved exactly by r0 and t0 with every pair weighted 1, so the best fit has zero error and
// must return r0 and t0 themselves.
TEST_F(SuperposeTest, RecoversAKnownRotationAndTranslation) {
  const std::vector<Point> pa = random_walk(30, 7);
  const auto r0 = axis_rotation(0.3, -1.0, 0.5, 2.1);
  const Point t0 = {12.5, -3.0, 40.25};
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, r0, t0));
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(30, 30, 1.0);
  ResidueMap map(30);
  for (int k = 0; k < 30; ++k) map[k] = k;

  const Fit f = fit(aligner, map);
  EXPECT_TRUE(f.ok);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.r[i], r0[i], 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.t[i], t0[i], 1e-8);
}

// B is moved exactly, so every pair has zero residual and any positive weighting still has r0, t0
// as its optimum.
TEST_F(SuperposeTest, UnevenWeightsStillRecoverAnExactMotion) {
  const std::vector<Point> pa = random_walk(12, 3);
  const auto r0 = axis_rotation(1.0, 1.0, 0.0, -0.7);
  const Point t0 = {-5.0, 2.0, 1.0};
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, r0, t0));
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(12, 12, 0.0);
  ResidueMap map(12);
  for (int k = 0; k < 12; ++k) {
    map[k] = k;
    // Diagonal weights rise from 0.05 at k = 0 to 0.93 at k = 11; every off-diagonal weight stays
    // 0.
    aligner.m_weights[k][k] = 0.05 + 0.08 * k;
  }
  const Fit f = fit(aligner, map);
  EXPECT_TRUE(f.ok);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.r[i], r0[i], 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.t[i], t0[i], 1e-8);
}

TEST_F(SuperposeTest, NoisyPairsGiveTheWeightedLeastSquaresOptimum) {
  // B is a moved, perturbed copy of A paired in a shuffled order: the fit
  // must beat every nearby rotation and translation in the weighted error.
  const std::vector<Point> pa = random_walk(25, 11);
  // B comes from a different seed, so no exact motion maps A onto it and the fitted error stays
  // above zero.
  const std::vector<Point> pb0 = moved(random_walk(25, 12), axis_rotation(0, 0, 1, 1.0), {1, 2, 3});
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pb0);
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(25, 25, 0.0);
  ResidueMap map(25, -1);
  for (int k = 0; k < 25; ++k) {
    // Residues 4, 9, 14, 19 and 24 stay unaligned at -1; the others pair k with 7k mod 25, for
    // example 3 with 21, all distinct because 7 and 25 share no factor.
    if (k % 5 == 4) continue;
    map[k] = (k * 7) % 25;
    aligner.m_weights[k][map[k]] = 0.1 + 0.03 * k;
  }
  const Fit f = fit(aligner, map);
  ASSERT_TRUE(f.ok);
  EXPECT_NEAR(det3(f.r), 1.0, 1e-12);
  const double best = weighted_error(aligner, map, f.t, f.r);
  // Turning r by plus or minus 1e-3 rad about each axis, or shifting t by 1e-3 along each axis,
  // must strictly raise the weighted error at a least-squares minimum.
  for (int axis = 0; axis < 3; ++axis) {
    for (double angle : {-1e-3, 1e-3}) {
      double r2[9];
      perturb(f.r, axis, angle, r2);
      EXPECT_GT(weighted_error(aligner, map, f.t, r2), best);
    }
    for (double shift : {-1e-3, 1e-3}) {
      double t2[3] = {f.t[0], f.t[1], f.t[2]};
      t2[axis] += shift;
      EXPECT_GT(weighted_error(aligner, map, t2, f.r), best);
    }
  }
}

TEST_F(SuperposeTest, UnalignedEntriesAndZeroWeightsContributeNothing) {
  const std::vector<Point> pa = random_walk(10, 5);
  std::vector<Point> pb = moved(pa, axis_rotation(1, 2, 3, 0.4), {3, 3, 3});
  ProteinChain a = make_chain(pa);
  // residues 7..9 of B are far off: used only with weight 0 or not at all
  for (int k = 7; k < 10; ++k) pb[k][0] += 50.0 * k;
  ProteinChain b = make_chain(pb);
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(10, 10, 1.0);

  ResidueMap base = {0, 1, 2, 3, 4, 5, 6, -1, -1, -1};
  ResidueMap with_minus_two = {0, 1, 2, 3, 4, 5, 6, -2, -1, -2};
  const Fit f1 = fit(aligner, base);
  const Fit f2 = fit(aligner, with_minus_two);
  // Exact equality: -2 must be skipped just like -1, leaving the same arithmetic.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f1.r[i], f2.r[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f1.t[i], f2.t[i]);

  ResidueMap all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Pairing residues 7 to 9 with weight 0 must give bitwise the same fit as leaving them
  // unaligned.
  for (int k = 7; k < 10; ++k) aligner.m_weights[k][k] = 0.0;
  const Fit f3 = fit(aligner, all);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f1.r[i], f3.r[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f1.t[i], f3.t[i]);
}

TEST_F(SuperposeTest, MirrorImageIsDegenerateButGivesAProperRotation) {
  const std::vector<Point> pa = random_walk(20, 9);
  std::vector<Point> pb = pa;
  // Negating x mirrors A, so the best orthogonal match would be a reflection.
  for (Point& p : pb) p[0] = -p[0];
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pb);
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(20, 20, 1.0);
  ResidueMap map(20);
  for (int k = 0; k < 20; ++k) map[k] = k;

  debug_level = level_debug;
  ::testing::internal::CaptureStderr();
  Fit f;
  // The 99s show whether superpose wrote t and r despite failing.
  for (double& x : f.t) x = 99.0;
  for (double& x : f.r) x = 99.0;
  f.ok = aligner.superpose(f.t, f.r, map);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.ok);
  // rfind at position 0 returns 0 only if the message starts with this prefix; the two newlines
  // are this line and the one holding D.
  EXPECT_EQ(err.rfind("Degenerate case, SVD method fails!\n\t\tD = (", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
  // the transform is written all the same, and it is a rotation
  EXPECT_NEAR(det3(f.r), 1.0, 1e-12);
  for (double x : f.t) EXPECT_NE(x, 99.0);

  debug_level = level_verbose;  // below debug level nothing is written
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(aligner.superpose(f.t, f.r, map));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SuperposeTest, PlanarReflectionTakesNoFix) {
  // every A point in the plane z = 0: the covariance has a zero row, its
  // determinant is exactly 0, and no reflection fix or message follows
  std::vector<Point> pa = {{0, 0, 0}, {4, 0, 0}, {4, 5, 0}, {-1, 7, 0}, {2, 2, 0}};
  std::vector<Point> pb = pa;
  for (Point& p : pb) p[0] = -p[0];
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(pb);
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(5, 5, 1.0);
  debug_level = level_debug;
  ::testing::internal::CaptureStderr();
  const Fit f = fit(aligner, ResidueMap{0, 1, 2, 3, 4});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(f.ok);
}

// With every weight 0, both a full map and an all-unaligned map must give exactly zero translation
// and the identity.
TEST_F(SuperposeTest, NoWeightGivesTheIdentity) {
  const std::vector<Point> pa = random_walk(6, 1);
  ProteinChain a = make_chain(pa);
  ProteinChain b = make_chain(moved(pa, axis_rotation(0, 1, 0, 1.0), {5, 5, 5}));
  PairAligner aligner(&a, &b);
  aligner.m_weights.assign(6, 6, 0.0);
  for (const ResidueMap& map : {ResidueMap{0, 1, 2, 3, 4, 5}, ResidueMap(6, -1)}) {
    Fit f;
    for (double& x : f.t) x = 7.0;
    for (double& x : f.r) x = 7.0;
    f.ok = aligner.superpose(f.t, f.r, map);
    EXPECT_TRUE(f.ok);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.t[i], 0.0);
    // Indices 0, 4 and 8 are the diagonal of the row-major 3x3.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.r[i], (i % 4 == 0) ? 1.0 : 0.0);
  }
}
