// Singular value decomposition by Householder bidiagonalisation followed by
// implicitly shifted QR sweeps (Golub-Reinsch), on 1-based row-pointer
// matrices.  The arithmetic below is written in a fixed order on purpose:
// the rotation of a superposition, and through it every alignment, depends
// on the last digits of these results.

#include "numeric/svd.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "util/run_end.h"

namespace {

// |x| carrying the sign of y (a zero y counts as positive).
inline double sign_of(double x, double y) { return y >= 0.0 ? std::fabs(x) : -std::fabs(x); }

inline double larger(double a, double b) { return a > b ? a : b; }

// True when x vanishes next to the norm estimate.
inline bool negligible(double x, double norm) { return std::fabs(x) + norm == norm; }

}  // namespace

[[noreturn]] void numeric_error(const char* text) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", text);
  std::fprintf(stderr, "...now exiting to system...\n");
  end_run(1);
}

double* vector(long nl, long nh) {
  // One spare element in front of index nl: nh - nl + 2 doubles in all.
  // A negative or oversized range is refused before it reaches malloc, so
  // that a wrapped size can never hand out a block that is too small.
  const long count = nh - nl + 2;
  if (nh < nl - 1 || count <= 0 ||
      static_cast<unsigned long>(count) > PTRDIFF_MAX / sizeof(double)) {
    numeric_error("allocation failure in vector()");
  }
  double* block = static_cast<double*>(std::malloc(static_cast<std::size_t>(count) * sizeof(double)));
  if (block == nullptr) numeric_error("allocation failure in vector()");
  return block - (nl - 1);
}

void release_vector(double* p, long nl) { std::free(p + (nl - 1)); }

double hypotenuse(double a, double b) {
  const double abs_a = std::fabs(a);
  const double abs_b = std::fabs(b);
  if (abs_a > abs_b) {
    const double r = abs_b / abs_a;
    return abs_a * std::sqrt(1.0 + r * r);
  }
  if (abs_b == 0.0) return 0.0;
  const double r = abs_a / abs_b;
  return abs_b * std::sqrt(1.0 + r * r);
}

void svdcmp(double** a, int m, int n, double* w, double** v) {
  int flag, i, its, j, jj, k, l = 1, nm;
  double c, f, h, s, x, y, z;

  double* e = vector(1, n);  // superdiagonal of the bidiagonal form
  double g = 0.0;
  double scale = 0.0;
  double norm = 0.0;

  // Householder reduction to upper bidiagonal form.
  for (i = 1; i <= n; i++) {
    l = i + 1;
    e[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m) {
      // Column reflection: zero column i below the diagonal.
      for (k = i; k <= m; k++) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (k = i; k <= m; k++) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        f = a[i][i];
        g = -sign_of(std::sqrt(s), f);
        h = f * g - s;
        a[i][i] = f - g;
        for (j = l; j <= n; j++) {
          for (s = 0.0, k = i; k <= m; k++) s += a[k][i] * a[k][j];
          f = s / h;
          for (k = i; k <= m; k++) a[k][j] += f * a[k][i];
        }
        for (k = i; k <= m; k++) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m && i != n) {
      // Row reflection: zero row i right of the superdiagonal.
      for (k = l; k <= n; k++) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (k = l; k <= n; k++) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        h = f * g - s;
        a[i][l] = f - g;
        for (k = l; k <= n; k++) e[k] = a[i][k] / h;
        for (j = l; j <= m; j++) {
          for (s = 0.0, k = l; k <= n; k++) s += a[j][k] * a[i][k];
          for (k = l; k <= n; k++) a[j][k] += s * e[k];
        }
        for (k = l; k <= n; k++) a[i][k] *= scale;
      }
    }
    norm = larger(norm, (std::fabs(w[i]) + std::fabs(e[i])));
  }

  // Right-hand transformations, built into v from the bottom right.
  for (i = n; i >= 1; i--) {
    if (i < n) {
      if (g != 0.0) {
        // Divide twice to keep clear of underflow.
        for (j = l; j <= n; j++) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (j = l; j <= n; j++) {
          for (s = 0.0, k = l; k <= n; k++) s += a[i][k] * v[k][j];
          for (k = l; k <= n; k++) v[k][j] += s * v[k][i];
        }
      }
      for (j = l; j <= n; j++) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = e[i];
    l = i;
  }

  // Left-hand transformations, built into a in place.
  for (i = (m < n ? m : n); i >= 1; i--) {
    l = i + 1;
    g = w[i];
    for (j = l; j <= n; j++) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (j = l; j <= n; j++) {
        for (s = 0.0, k = l; k <= m; k++) s += a[k][i] * a[k][j];
        f = (s / a[i][i]) * g;
        for (k = i; k <= m; k++) a[k][j] += f * a[k][i];
      }
      for (j = i; j <= m; j++) a[j][i] *= g;
    } else {
      for (j = i; j <= m; j++) a[j][i] = 0.0;
    }
    ++a[i][i];
  }

  // Diagonalisation of the bidiagonal form: for each singular value in
  // turn from the last, at most 30 passes.
  for (k = n; k >= 1; k--) {
    for (its = 1; its <= 30; its++) {
      // Find the split point.  e[1] is always zero, so the scan stops at
      // l = 1 without cancellation; stopping there explicitly also keeps
      // w[0] out of reach when the norm is not a number.
      flag = 1;
      for (l = k; l >= 1; l--) {
        nm = l - 1;
        if (l == 1 || negligible(e[l], norm)) {
          flag = 0;
          break;
        }
        if (negligible(w[nm], norm)) break;
      }
      if (flag) {
        // w[l - 1] is negligible: cancel e[l] .. e[k].
        c = 0.0;
        s = 1.0;
        for (i = l; i <= k; i++) {
          f = s * e[i];
          e[i] = c * e[i];
          if (negligible(f, norm)) break;
          g = w[i];
          h = hypotenuse(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (j = 1; j <= m; j++) {
            y = a[j][nm];
            z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      z = w[k];
      if (l == k) {
        // Converged; keep the value non-negative.
        if (z < 0.0) {
          w[k] = -z;
          for (j = 1; j <= n; j++) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) {
        release_vector(e, 1);  // the run ends by unwinding: nothing may stay allocated
        numeric_error("no convergence in 30 svdcmp iterations");
      }
      // Shift from the trailing 2 x 2 block.
      x = w[l];
      nm = k - 1;
      y = w[nm];
      g = e[nm];
      h = e[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = hypotenuse(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      // One implicit QR sweep.
      c = s = 1.0;
      for (j = l; j <= nm; j++) {
        i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = hypotenuse(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (jj = 1; jj <= n; jj++) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = hypotenuse(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (jj = 1; jj <= m; jj++) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  release_vector(e, 1);
}
