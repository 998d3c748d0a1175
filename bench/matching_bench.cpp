// Speed of the order-free matching, the program's hottest code: one call of
// PairAligner::align_nonsequential on two generated protein-like chains
// (about 230 and about 1000 residues) under the superposition that brings
// them together, with the program's own residue-pair weights and the default
// cut-off of 6 A.
//
// Chain A is a compact random walk of 3.8 A steps; chain B is a noisy copy of
// it with its two halves swapped (a circular permutation, the case an
// order-free aligner is for), a few residues left out, moved by a rigid
// motion.  The matching is run under that motion, so most residues find a
// partner within the cut-off, as in the late iterations of a search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "align/pair_aligner.h"
#include "structure/atom_record.h"
#include "structure/protein_chain.h"
#include "util/log.h"

namespace {

struct Point {
  double x, y, z;
};

std::vector<Point> compact_walk(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double radius = 3.0 * std::cbrt(static_cast<double>(n));
  std::vector<Point> points = {{0.0, 0.0, 0.0}};
  int tries = 0;
  while (static_cast<int>(points.size()) < n) {
    double dx, dy, dz, len2;
    do {
      dx = unit(engine);
      dy = unit(engine);
      dz = unit(engine);
      len2 = dx * dx + dy * dy + dz * dz;
    } while (len2 < 0.05 || len2 > 1.0);
    const double s = 3.8 / std::sqrt(len2);
    const Point& p = points.back();
    const Point q = {p.x + dx * s, p.y + dy * s, p.z + dz * s};
    bool ok = q.x * q.x + q.y * q.y + q.z * q.z < radius * radius;
    for (size_t k = 0; ok && k + 1 < points.size(); ++k) {
      const double ex = points[k].x - q.x, ey = points[k].y - q.y, ez = points[k].z - q.z;
      ok = ex * ex + ey * ey + ez * ez >= 16.0;
    }
    if (ok || ++tries > 200) {
      points.push_back(q);
      tries = 0;
    }
  }
  return points;
}

ProteinChain make_chain(const std::vector<Point>& points, const char* typed) {
  ProteinChain chain;
  chain.m_spec = typed;
  for (size_t i = 0; i < points.size(); ++i) {
    AtomRecord r;
    r.m_serial = static_cast<int32_t>(i + 1);
    std::snprintf(r.m_atom_name, sizeof r.m_atom_name, "%s", " CA ");
    std::snprintf(r.m_residue_name, sizeof r.m_residue_name, "%s", "ALA");
    r.m_chain_id = 'A';
    r.m_residue_number = static_cast<int32_t>(i + 1);
    r.m_x = points[i].x;
    r.m_y = points[i].y;
    r.m_z = points[i].z;
    chain.m_residues.push_back(r);
  }
  return chain;
}

// The two chains, their aligner with the "LS" weights, and the motion that
// takes chain A onto chain B.
struct Pair {
  explicit Pair(int n) {
    const std::vector<Point> a = compact_walk(n, 1234u + static_cast<unsigned>(n));
    std::mt19937 engine(99);
    std::normal_distribution<double> noise(0.0, 1.0);
    // rotation by 0.9 rad about (1, 2, 2) / 3, then a shift
    const double c = std::cos(0.9), s = std::sin(0.9), t = 1.0 - c;
    const double ux = 1.0 / 3.0, uy = 2.0 / 3.0, uz = 2.0 / 3.0;
    const double r[9] = {t * ux * ux + c,      t * ux * uy - s * uz, t * ux * uz + s * uy,
                         t * ux * uy + s * uz, t * uy * uy + c,      t * uy * uz - s * ux,
                         t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + c};
    for (int i = 0; i < 9; ++i) rotation[i] = r[i];
    translation[0] = 12.0;
    translation[1] = -7.5;
    translation[2] = 30.0;
    std::vector<Point> b;
    for (int k = 0; k < n; ++k) {
      if (k % 37 == 5) continue;  // a few residues without a partner
      const Point& p = a[(k + n / 2) % n];
      const Point q = {p.x + noise(engine), p.y + noise(engine), p.z + noise(engine)};
      b.push_back({r[0] * q.x + r[1] * q.y + r[2] * q.z + translation[0],
                   r[3] * q.x + r[4] * q.y + r[5] * q.z + translation[1],
                   r[6] * q.x + r[7] * q.y + r[8] * q.z + translation[2]});
    }
    chain_a = make_chain(a, "generated_a");
    chain_b = make_chain(b, "generated_b");
    aligner.reset(new PairAligner(&chain_a, &chain_b));
    aligner->compute_weights();
    map.assign(static_cast<size_t>(aligner->m_len_a), -1);
  }

  ProteinChain chain_a, chain_b;
  std::unique_ptr<PairAligner> aligner;
  double translation[3];
  double rotation[9];
  ResidueMap map;
};

void BM_Matching(benchmark::State& state) {
  set_debug_level(0);
  Pair pair(static_cast<int>(state.range(0)));
  double score = 0.0;
  for (auto _ : state) {
    score = pair.aligner->align_nonsequential(pair.translation, pair.rotation, pair.map, 6.0);
    benchmark::DoNotOptimize(score);
  }
  state.counters["len_a"] = pair.aligner->m_len_a;
  state.counters["len_b"] = pair.aligner->m_len_b;
  state.counters["matched"] = pair.aligner->count_aligned(pair.map);
  state.counters["score"] = score;
}

}  // namespace

BENCHMARK(BM_Matching)->Arg(230)->Arg(1000)->Unit(benchmark::kMillisecond);
