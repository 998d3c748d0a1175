// Shared helpers of the alignment tests: chains built in memory, rigid
// motions, PDB text for whole-file tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "structure/atom_record.h"
#include "structure/protein_chain.h"
#include "support/kirv_run.h"

namespace align_fixtures {

using Point = std::array<double, 3>;

// A chain of one " CA " record per point; residue names cycle through names
// (all "ALA" when names is empty).
inline ProteinChain make_chain(const std::vector<Point>& points,
                               const std::vector<std::string>& names = {},
                               const std::string& typed = "test", char chain_id = 'A') {
  ProteinChain chain;
  chain.m_spec = typed;
  chain.m_residues.clear();
  for (size_t i = 0; i < points.size(); ++i) {
    AtomRecord r;
    r.m_serial = static_cast<int32_t>(i + 1);
    std::snprintf(r.m_atom_name, sizeof r.m_atom_name, "%s", " CA ");
    const std::string name = names.empty() ? "ALA" : names[i % names.size()];
    std::snprintf(r.m_residue_name, sizeof r.m_residue_name, "%s", name.c_str());
    r.m_chain_id = chain_id;
    r.m_residue_number = static_cast<int32_t>(i + 1);
    r.m_x = points[i][0];
    r.m_y = points[i][1];
    r.m_z = points[i][2];
    chain.m_residues.push_back(r);
  }
  return chain;
}

// A protein-like random walk: steps of 3.8 A, no two points closer than 3.5 A
// (unless the walk is boxed in).
inline std::vector<Point> random_walk(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Point> points;
  Point p = {0.0, 0.0, 0.0};
  int tries = 0;
  while (static_cast<int>(points.size()) < n) {
    Point step;
    double len2;
    do {
      step = {unit(engine), unit(engine), unit(engine)};
      len2 = step[0] * step[0] + step[1] * step[1] + step[2] * step[2];
    } while (len2 < 0.05 || len2 > 1.0);
    const double scale = 3.8 / std::sqrt(len2);
    Point q = {p[0] + step[0] * scale, p[1] + step[1] * scale, p[2] + step[2] * scale};
    bool clash = false;
    for (const Point& o : points) {
      const double dx = o[0] - q[0], dy = o[1] - q[1], dz = o[2] - q[2];
      if (dx * dx + dy * dy + dz * dz < 12.25) clash = true;
    }
    if (points.empty() || !clash || ++tries > 1000) {
      tries = 0;
      points.push_back(points.empty() ? p : q);
      p = points.back();
    }
  }
  return points;
}

// Row-major rotation by angle (radians) about the unit axis through (ax, ay, az).
inline std::array<double, 9> axis_rotation(double ax, double ay, double az, double angle) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / n, y = ay / n, z = az / n;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
          t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
          t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

inline Point apply(const std::array<double, 9>& r, const Point& t, const Point& x) {
  Point y;
  for (int i = 0; i < 3; ++i) {
    y[i] = r[3 * i] * x[0] + r[3 * i + 1] * x[1] + r[3 * i + 2] * x[2] + t[i];
  }
  return y;
}

inline std::vector<Point> moved(const std::vector<Point>& points, const std::array<double, 9>& r,
                                const Point& t) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(apply(r, t, p));
  return out;
}

// PDB text: one ATOM line per point with the atom name " CA " (and, when
// with_side is set, one " CB " line after it), then END.
inline std::string pdb_text(const std::vector<Point>& points, char chain_id = 'A',
                            bool with_side = false, const std::string& id_code = "1TST") {
  std::string text;
  char line[128];
  std::snprintf(line, sizeof line, "HEADER    %-40s%-9s   %-4s%14s\n", "TEST PROTEIN", "01-JAN-00",
                id_code.c_str(), "");
  text += line;
  int serial = 1;
  for (size_t i = 0; i < points.size(); ++i) {
    std::snprintf(line, sizeof line, "ATOM  %5d  CA  ALA %c%4d    %8.3f%8.3f%8.3f  1.00  0.00\n",
                  serial++, chain_id, static_cast<int>(i + 1), points[i][0], points[i][1],
                  points[i][2]);
    text += line;
    if (with_side) {
      std::snprintf(line, sizeof line,
                    "ATOM  %5d  CB  ALA %c%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", serial++,
                    chain_id, static_cast<int>(i + 1), points[i][0] + 1.0, points[i][1],
                    points[i][2]);
      text += line;
    }
  }
  text += "END\n";
  return text;
}

inline void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string read_text(const std::string& path) { return kirv_test::read_file(path); }

using kirv_test::split_lines;

// ---------------------------------------------------------------------------
// Oracles of the order-free matching, written independently of it.
//
// An instance: chain-A points (already moved), chain-B points, weights w[j][i]
// (row j for A residue j) and a cut-off.  A pair (A j, B i) may be matched
// only when d^2 - cutoff^2 <= 0; every residue may stay unmatched; the cost
// of a matching is the sum of (d^2 - cutoff^2) * w[j][i] over its pairs.

using WeightRows = std::vector<std::vector<double>>;

inline double squared_distance(const Point& p, const Point& q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// The moved point R x + t, summed in the order ((t + R0 x) + R1 y) + R2 z.
inline Point move_point(const double* t, const double* r, const Point& x) {
  Point y;
  for (int c = 0; c < 3; ++c) {
    y[c] = t[c] + r[3 * c] * x[0];
    y[c] = y[c] + r[3 * c + 1] * x[1];
    y[c] = y[c] + r[3 * c + 2] * x[2];
  }
  return y;
}

// Cost of every allowed pair, cost[j][i]; forbidden pairs are left as nan.
inline WeightRows pair_costs(const std::vector<Point>& a, const std::vector<Point>& b,
                             const WeightRows& w, double cutoff) {
  const double nan = std::nan("");
  WeightRows cost(a.size(), std::vector<double>(b.size(), nan));
  for (size_t j = 0; j < a.size(); ++j) {
    for (size_t i = 0; i < b.size(); ++i) {
      const double v = squared_distance(a[j], b[i]) - cutoff * cutoff;
      if (v <= 0.0) cost[j][i] = v * w[j][i];
    }
  }
  return cost;
}

// Minimum by enumerating every partial one-to-one assignment of A to B.
inline double brute_force_matching(const std::vector<Point>& a, const std::vector<Point>& b,
                                   const WeightRows& w, double cutoff) {
  const WeightRows cost = pair_costs(a, b, w, cutoff);
  std::vector<char> used(b.size(), 0);
  double best = 0.0;  // the empty matching
  // depth-first over A residues: each takes a free allowed B residue or none
  struct Walk {
    const WeightRows& cost;
    std::vector<char>& used;
    double& best;
    void go(size_t j, double sum) {
      if (j == cost.size()) {
        if (sum < best) best = sum;
        return;
      }
      go(j + 1, sum);
      for (size_t i = 0; i < used.size(); ++i) {
        if (used[i] || std::isnan(cost[j][i])) continue;
        used[i] = 1;
        go(j + 1, sum + cost[j][i]);
        used[i] = 0;
      }
    }
  } walk{cost, used, best};
  walk.go(0, 0.0);
  return best;
}

// Minimum by the Hungarian method on the square problem in which every A
// residue may also take a dummy column and every B residue a dummy row at
// cost 0; forbidden pairs cost a prohibitive amount.
inline double hungarian_matching(const std::vector<Point>& a, const std::vector<Point>& b,
                                 const WeightRows& w, double cutoff) {
  const WeightRows pair = pair_costs(a, b, w, cutoff);
  const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
  const int n = na + nb;
  const double forbidden = 1e9;
  // rows 1..n: A residues then dummies; columns 1..n: B residues then dummies
  auto cost = [&](int r, int c) -> double {
    if (r <= na && c <= nb) {
      const double v = pair[r - 1][c - 1];
      return std::isnan(v) ? forbidden : v;
    }
    return 0.0;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0);
  std::vector<int> p(n + 1, 0), way(n + 1, 0);
  for (int r = 1; r <= n; ++r) {
    p[0] = r;
    int c0 = 0;
    std::vector<double> minv(n + 1, inf);
    std::vector<char> done(n + 1, 0);
    do {
      done[c0] = 1;
      const int r0 = p[c0];
      double delta = inf;
      int c1 = 0;
      for (int c = 1; c <= n; ++c) {
        if (done[c]) continue;
        const double cur = cost(r0, c) - u[r0] - v[c];
        if (cur < minv[c]) {
          minv[c] = cur;
          way[c] = c0;
        }
        if (minv[c] < delta) {
          delta = minv[c];
          c1 = c;
        }
      }
      for (int c = 0; c <= n; ++c) {
        if (done[c]) {
          u[p[c]] += delta;
          v[c] -= delta;
        } else {
          minv[c] -= delta;
        }
      }
      c0 = c1;
    } while (p[c0] != 0);
    do {
      const int c1 = way[c0];
      p[c0] = p[c1];
      c0 = c1;
    } while (c0 != 0);
  }
  double total = 0.0;
  for (int c = 1; c <= n; ++c) total += cost(p[c], c);
  return total;
}

// Cost of the matching written in map (map[j] = B index or negative) and
// whether it is a valid one: one-to-one and allowed pairs only.
inline bool matching_cost(const std::vector<Point>& a, const std::vector<Point>& b,
                          const WeightRows& w, double cutoff, const std::vector<int32_t>& map,
                          double* total) {
  const WeightRows cost = pair_costs(a, b, w, cutoff);
  std::vector<char> used(b.size(), 0);
  double sum = 0.0;
  for (size_t j = 0; j < a.size(); ++j) {
    const int32_t i = map[j];
    if (i < 0) continue;
    if (i >= static_cast<int32_t>(b.size()) || used[i] || std::isnan(cost[j][i])) return false;
    used[i] = 1;
    sum += cost[j][i];
  }
  *total = sum;
  return true;
}

}  // namespace align_fixtures
