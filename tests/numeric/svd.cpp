// Singular value decomposition: fixed cases with known signs, random
// matrices checked by rebuilding them from U, w and V, and the fatal exits.

#include "numeric/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/run_end.h"

// Lets the allocation-failure test see malloc return NULL in a build with
// AddressSanitizer too (it aborts on huge requests otherwise).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A matrix in the 1-based row-pointer layout, built the way a caller with
// zero-based storage builds one: every row is its own allocation of exactly
// `cols` doubles, handed over one element early, and the table too.  Any
// touch of index 0 falls outside an allocation (a sanitizer build reports
// it).
class Matrix1 {
 public:
  Matrix1(int rows, int cols) : m_rows(rows), m_cols(cols), m_table(rows) {
    for (int r = 0; r < rows; ++r) {
      m_store.emplace_back(new double[cols]());
      m_table[r] = m_store.back().get() - 1;
    }
  }
  double** get() { return m_table.data() - 1; }
  double& at(int r, int c) { return m_table[r - 1][c]; }  // 1-based
  double at(int r, int c) const { return m_table[r - 1][c]; }
  int rows() const { return m_rows; }
  int cols() const { return m_cols; }

 private:
  int m_rows, m_cols;
  std::vector<std::unique_ptr<double[]>> m_store;
  std::vector<double*> m_table;
};

struct Decomposition {
  Matrix1 u;
  std::vector<double> w;  // w[0] unused
  Matrix1 v;
};

Decomposition decompose(const std::vector<std::vector<double>>& rows) {
  const int m = static_cast<int>(rows.size());
  const int n = static_cast<int>(rows[0].size());
  Decomposition d{Matrix1(m, n), {}, Matrix1(n, n)};
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= n; ++c) d.u.at(r, c) = rows[r - 1][c - 1];
  std::unique_ptr<double[]> w(new double[n]());
  svdcmp(d.u.get(), m, n, w.get() - 1, d.v.get());
  d.w.assign(1, 0.0);
  d.w.insert(d.w.end(), w.get(), w.get() + n);
  return d;
}

std::vector<std::vector<double>> diag(std::vector<double> values) {
  std::vector<std::vector<double>> rows(values.size(), std::vector<double>(values.size(), 0.0));
  for (std::size_t i = 0; i < values.size(); ++i) rows[i][i] = values[i];
  return rows;
}

// Largest |entry| of U diag(w) V^T - A.
double reconstruction_error(const Decomposition& d, const std::vector<std::vector<double>>& a) {
  const int m = d.u.rows();
  const int n = d.u.cols();
  double worst = 0.0;
  for (int r = 1; r <= m; ++r) {
    for (int c = 1; c <= n; ++c) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += d.u.at(r, k) * d.w[k] * d.v.at(c, k);
      worst = std::max(worst, std::fabs(sum - a[r - 1][c - 1]));
    }
  }
  return worst;
}

// Largest |entry| of X^T X - I over the columns of X.
double orthonormality_error(const Matrix1& x) {
  double worst = 0.0;
  for (int i = 1; i <= x.cols(); ++i) {
    for (int j = 1; j <= x.cols(); ++j) {
      double dot = 0.0;
      for (int r = 1; r <= x.rows(); ++r) dot += x.at(r, i) * x.at(r, j);
      worst = std::max(worst, std::fabs(dot - (i == j ? 1.0 : 0.0)));
    }
  }
  return worst;
}

double max_abs(const std::vector<std::vector<double>>& a) {
  double worst = 0.0;
  for (const auto& row : a)
    for (double x : row) worst = std::max(worst, std::fabs(x));
  return worst;
}

void expect_matrix(const Matrix1& x, const std::vector<std::vector<double>>& want, const char* name) {
  for (int r = 1; r <= x.rows(); ++r)
    for (int c = 1; c <= x.cols(); ++c)
      EXPECT_NEAR(x.at(r, c), want[r - 1][c - 1], 1e-15) << name << "[" << r << "][" << c << "]";
}

// --- fixed cases -------------------------------------------------------------

struct KnownCase {
  const char* name;
  std::vector<std::vector<double>> a;
  std::vector<double> w;
  std::vector<std::vector<double>> u;
  std::vector<std::vector<double>> v;
};

TEST(Svd, KnownMatricesKeepTheirOrderAndSigns) {
  const std::vector<KnownCase> cases = {
      {"identity", diag({1, 1, 1}), {1, 1, 1}, diag({-1, -1, -1}), diag({-1, -1, -1})},
      {"diag(1,3,2)", diag({1, 3, 2}), {1, 3, 2}, diag({-1, -1, -1}), diag({-1, -1, -1})},
      {"diag(-2,1,3)", diag({-2, 1, 3}), {2, 1, 3}, diag({-1, -1, -1}), diag({1, -1, -1})},
      {"zero", diag({0, 0, 0}), {0, 0, 0}, diag({1, 1, 1}), diag({1, 1, 1})},
      {"1x1", {{5}}, {5}, {{-1}}, {{-1}}},
      // A zero leading element counts as positive when the reflection picks
      // its sign.
      {"column (0, 1)", {{0}, {1}}, {1}, {{0}, {-1}}, {{-1}}},
  };
  for (const KnownCase& k : cases) {
    SCOPED_TRACE(k.name);
    Decomposition d = decompose(k.a);
    for (std::size_t i = 0; i < k.w.size(); ++i) EXPECT_NEAR(d.w[i + 1], k.w[i], 1e-15) << "w[" << i + 1 << "]";
    expect_matrix(d.u, k.u, "U");
    expect_matrix(d.v, k.v, "V");
  }
}

TEST(Svd, PrintsNothingOnSuccess) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  decompose({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- random and structured matrices, rebuilt ----------------------------------

void check_decomposition(const std::vector<std::vector<double>>& a, double tolerance_factor = 64.0) {
  const Decomposition d = decompose(a);
  const int m = static_cast<int>(a.size());
  const int n = static_cast<int>(a[0].size());
  const double eps = std::numeric_limits<double>::epsilon();
  const double scale = std::max(max_abs(a), std::numeric_limits<double>::min());
  for (int i = 1; i <= n; ++i) EXPECT_GE(d.w[i], 0.0) << "w[" << i << "]";
  EXPECT_LE(reconstruction_error(d, a), tolerance_factor * eps * scale * (m + n));
  EXPECT_LE(orthonormality_error(d.v), tolerance_factor * eps * n);
  if (m >= n) {
    EXPECT_LE(orthonormality_error(d.u), tolerance_factor * eps * m);
  }
}

std::vector<std::vector<double>> random_matrix(std::mt19937_64& rng, int m, int n, double spread) {
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_real_distribution<double> exponent(-spread, spread);
  std::vector<std::vector<double>> a(m, std::vector<double>(n));
  for (auto& row : a)
    for (double& x : row) x = mantissa(rng) * std::pow(10.0, exponent(rng));
  return a;
}

TEST(Svd, RandomMatricesAreRebuiltWithOrthonormalFactors) {
  std::mt19937_64 rng(20240611);
  struct Shape {
    int m, n, count;
  };
  const Shape shapes[] = {{3, 3, 3000}, {1, 1, 50}, {2, 2, 200}, {4, 3, 300}, {8, 3, 300},
                          {5, 5, 200},  {7, 4, 200}, {12, 6, 100}, {40, 3, 50}, {2, 1, 50}};
  for (const Shape& s : shapes) {
    for (int t = 0; t < s.count; ++t) {
      // Entries of one magnitude, then entries spread over four decades.
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " #" << t);
      check_decomposition(random_matrix(rng, s.m, s.n, t % 2 == 0 ? 0.0 : 2.0));
      if (HasFailure()) return;
    }
  }
}

TEST(Svd, WideMatricesAreRebuilt) {
  std::mt19937_64 rng(7);
  const int shapes[][2] = {{1, 3}, {2, 3}, {3, 5}};
  for (const auto& s : shapes) {
    for (int t = 0; t < 100; ++t) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " #" << t);
      check_decomposition(random_matrix(rng, s[0], s[1], 0.0));
      if (HasFailure()) return;
    }
  }
}

TEST(Svd, StructuredMatricesAreRebuilt) {
  // Covariance matrices of superpositions: rank-deficient (points on a line
  // or in a plane), reflections, repeated singular values, and entries far
  // from 1 in either direction.  (The shift of the QR sweeps squares the
  // diagonal, so entries beyond about 1e154 or below 1e-154 overflow or
  // underflow there and end the process through the iteration cap.)
  const double c = std::cos(0.7), s = std::sin(0.7);
  const std::vector<std::pair<const char*, std::vector<std::vector<double>>>> cases = {
      {"rank one", {{1, 2, 3}, {2, 4, 6}, {-1, -2, -3}}},
      {"rank two", {{1, 0, 1}, {0, 1, 1}, {1, 1, 2}}},
      {"rotation times 2", {{2 * c, -2 * s, 0}, {2 * s, 2 * c, 0}, {0, 0, 2}}},
      {"reflection", {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"permutation", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"one entry", {{0, 0, 0}, {0, 0, 0}, {0, 4, 0}}},
      {"bidiagonal", {{1, 1e-9, 0}, {0, 1, 1e-9}, {0, 0, 1}}},
      {"large", {{3e150, 1e150, 0}, {-2e150, 4e150, 1e149}, {0, 5e149, 6e150}}},
      {"small", {{3e-150, 1e-150, 0}, {-2e-150, 4e-150, 1e-151}, {0, 5e-151, 6e-150}}},
      {"graded", {{1e8, 1, 0}, {1, 1e-4, 1e-8}, {0, 1e-8, 1e-12}}},
  };
  for (const auto& [name, a] : cases) {
    SCOPED_TRACE(name);
    check_decomposition(a);
  }
}

TEST(Svd, IndexZeroIsNeverWritten) {
  // Rows and table with a guard element in front: the guards must survive.
  const int m = 4, n = 3;
  const double guard = -12345.0;
  std::vector<std::vector<double>> a_rows(m + 1, std::vector<double>(n + 1, guard));
  std::vector<std::vector<double>> v_rows(n + 1, std::vector<double>(n + 1, guard));
  std::vector<double*> a(m + 1, nullptr), v(n + 1, nullptr);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int r = 1; r <= m; ++r) {
    a[r] = a_rows[r].data();
    for (int c = 1; c <= n; ++c) a_rows[r][c] = u(rng);
  }
  for (int r = 1; r <= n; ++r) v[r] = v_rows[r].data();
  std::vector<double> w(n + 1, guard);
  svdcmp(a.data(), m, n, w.data(), v.data());
  EXPECT_EQ(w[0], guard);
  for (int r = 1; r <= m; ++r) EXPECT_EQ(a_rows[r][0], guard);
  for (int r = 1; r <= n; ++r) EXPECT_EQ(v_rows[r][0], guard);
  EXPECT_EQ(a[0], nullptr);
  EXPECT_EQ(v[0], nullptr);
}

// --- helpers -------------------------------------------------------------------

TEST(Svd, HypotenuseAvoidsOverflowAndUnderflow) {
  struct Case {
    double a, b, want;
  };
  const Case cases[] = {
      {3, 4, 5},         {-3, 4, 5},          {4, -3, 5},          {0, 0, 0},
      {0, -2, 2},        {-7, 0, 7},          {1e300, 1e300, 1e300 * std::sqrt(2.0)},
      {3e-300, 4e-300, 5e-300}, {1e200, 1, 1e200}, {1, 1, std::sqrt(2.0)},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(hypotenuse(k.a, k.b), k.want, 4 * std::numeric_limits<double>::epsilon() * k.want)
        << k.a << ", " << k.b;
  }
}

TEST(Svd, VectorCoversItsRangeAndTheSpareElement) {
  const long ranges[][2] = {{1, 1}, {1, 7}, {-3, 2}, {5, 9}, {4, 3}};
  for (const auto& r : ranges) {
    double* p = vector(r[0], r[1]);
    ASSERT_NE(p, nullptr);
    // nl - 1 .. nh lie inside the block (a sanitizer build checks).
    for (long i = r[0] - 1; i <= r[1]; ++i) p[i] = static_cast<double>(i);
    for (long i = r[0] - 1; i <= r[1]; ++i) EXPECT_EQ(p[i], static_cast<double>(i));
    release_vector(p, r[0]);
  }
}

// --- fatal exits (each in its own process) ---------------------------------------

const char* const kNoConvergence =
    "^Numerical Recipes run-time error\\.\\.\\.\n"
    "no convergence in 30 svdcmp iterations\n"
    "\\.\\.\\.now exiting to system\\.\\.\\.\n$";

// Not anchored at the start: a sanitizer build warns about the huge request
// before malloc returns NULL.
const char* const kAllocationFailure =
    "Numerical Recipes run-time error\\.\\.\\.\n"
    "allocation failure in vector\\(\\)\n"
    "\\.\\.\\.now exiting to system\\.\\.\\.\n$";

class SvdDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SvdDeathTest, NotANumberNeverConverges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<const char*, std::vector<std::vector<double>>>> cases = {
      {"all NaN", {{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}}},
      {"one NaN", {{1, 2, 3}, {4, nan, 6}, {7, 8, 10}}},
      {"infinite", {{1, 2, 3}, {4, std::numeric_limits<double>::infinity(), 6}, {7, 8, 10}}},
  };
  for (const auto& [name, a] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(kirv_test::ends_run_as_main([&] { decompose(a); }), testing::ExitedWithCode(1),
                kNoConvergence);
  }
}

// In the same process: the run end comes out of the decomposition as an
// exception after the three lines, and leaves nothing allocated behind (a
// sanitizer build checks for leaks when the test program ends).
TEST(SvdRunEnd, NoConvergenceEndsTheRunInTheSameProcess) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> a = {{1, 2, 3}, {4, nan, 6}, {7, 8, 10}};
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    decompose(a);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err,
            "Numerical Recipes run-time error...\n"
            "no convergence in 30 svdcmp iterations\n"
            "...now exiting to system...\n");
}

TEST_F(SvdDeathTest, MessageGoesOutEvenWhenOutputIsBuffered) {
  // Standard error is made fully buffered: the lines must still arrive
  // before the process ends.
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                static char buffer[4096];
                std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
                numeric_error("no convergence in 30 svdcmp iterations");
              }),
              testing::ExitedWithCode(1), kNoConvergence);
}

TEST_F(SvdDeathTest, VectorThatCannotBeAllocatedEndsTheProcess) {
  // Far beyond any memory, and one whose byte size would wrap around.
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { vector(1, 1L << 50); }), testing::ExitedWithCode(1),
              kAllocationFailure);
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { vector(1, std::numeric_limits<long>::max() / 4); }),
              testing::ExitedWithCode(1), kAllocationFailure);
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { vector(5, 2); }), testing::ExitedWithCode(1),
              kAllocationFailure);
}

}  // namespace
