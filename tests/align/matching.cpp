// Order-free matching: optimality against independent oracles, the small
// cases that pin its behaviour, and the heap node's ordering.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "align/matching.h"
#include "align/pair_aligner.h"
#include "numeric/fib_heap.h"
#include "align_fixtures.h"

using namespace align_fixtures;

namespace {

const double kIdentityT[3] = {0.0, 0.0, 0.0};
const double kIdentityR[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

// Two chains and an aligner over them with the given weights (w[j][i]).
struct Instance {
  Instance(const std::vector<Point>& a, const std::vector<Point>& b, const WeightRows& w)
      : points_a(a), points_b(b), weights(w), chain_a(make_chain(a)), chain_b(make_chain(b)),
        aligner(&chain_a, &chain_b) {
    aligner.m_weights.assign(static_cast<int>(a.size()), static_cast<int>(b.size()), 0.0);
    for (size_t j = 0; j < a.size(); ++j) {
      for (size_t i = 0; i < b.size(); ++i) aligner.m_weights[j][i] = w[j][i];
    }
  }
  Instance(const Instance&) = delete;

  double match(ResidueMap& map, double cutoff, const double* t = kIdentityT,
               const double* r = kIdentityR) const {
    return aligner.align_nonsequential(t, r, map, cutoff);
  }

  std::vector<Point> points_a, points_b;
  WeightRows weights;
  ProteinChain chain_a, chain_b;
  PairAligner aligner;
};

WeightRows uniform_weights(size_t rows, size_t cols, double value) {
  return WeightRows(rows, std::vector<double>(cols, value));
}

// |x - y| within a relative tolerance (absolute near 0).
void expect_close(double expected, double actual, const std::string& what) {
  const double scale = std::max(1.0, std::fabs(expected));
  EXPECT_LE(std::fabs(expected - actual), 1e-9 * scale)
      << what << ": expected " << expected << ", got " << actual;
}

// Random points in a cube of the given side, weights in [0, 1] with about one
// in five exactly 0.
struct RandomCase {
  std::vector<Point> a, b;
  WeightRows w;
};

RandomCase random_case(int len_a, int len_b, double side, std::mt19937& engine) {
  std::uniform_real_distribution<double> coord(0.0, side);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RandomCase c;
  for (int j = 0; j < len_a; ++j) c.a.push_back({coord(engine), coord(engine), coord(engine)});
  for (int i = 0; i < len_b; ++i) c.b.push_back({coord(engine), coord(engine), coord(engine)});
  c.w.assign(len_a, std::vector<double>(len_b, 0.0));
  for (auto& row : c.w) {
    for (double& x : row) x = unit(engine) < 0.2 ? 0.0 : unit(engine);
  }
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Optimality.

TEST(Matching, EqualsTheBruteForceOptimumOnSmallRandomInstances) {
  std::mt19937 engine(20240917);
  int instances = 0;
  for (int len_a = 0; len_a <= 7; ++len_a) {
    for (int len_b = 0; len_b <= 7; ++len_b) {
      for (int seed = 0; seed < 6; ++seed) {
        // a small cube makes dense graphs, a large one sparse graphs
        const double side = seed % 2 == 0 ? 6.0 : 12.0;
        const double cutoff = 3.0 + seed * 0.5;
        const RandomCase c = random_case(len_a, len_b, side, engine);
        Instance inst(c.a, c.b, c.w);
        ResidueMap map(static_cast<size_t>(len_a), 0);
        const double score = inst.match(map, cutoff);
        const std::string what = "instance " + std::to_string(len_a) + "x" +
                                 std::to_string(len_b) + " seed " + std::to_string(seed);
        expect_close(brute_force_matching(c.a, c.b, c.w, cutoff), score, what);
        double written = 0.0;
        ASSERT_TRUE(matching_cost(c.a, c.b, c.w, cutoff, map, &written)) << what;
        expect_close(written, score, what + " (cost of the written map)");
        EXPECT_LE(score, 0.0) << what;
        ++instances;
      }
    }
  }
  EXPECT_EQ(instances, 8 * 8 * 6);
}

// Larger instances exercise the heap (cuts, cascading cuts, many phases and
// rearranging paths): protein-like chains, the second a noisy, partly
// permuted copy of the first moved by a known motion, matched under that
// motion.
TEST(Matching, EqualsTheHungarianOptimumOnProteinLikeInstances) {
  std::mt19937 engine(77);
  std::normal_distribution<double> noise(0.0, 1.2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int sizes[][2] = {{12, 15}, {30, 30}, {45, 38}, {60, 64}, {80, 75}};
  for (const auto& size : sizes) {
    for (int seed = 0; seed < 3; ++seed) {
      const int len_a = size[0], len_b = size[1];
      const std::vector<Point> a = random_walk(len_a, 100 + seed);
      // chain B: A's residues with noise, its two halves swapped (a circular
      // permutation), trimmed or padded to len_b
      std::vector<Point> base;
      for (int k = 0; k < len_b; ++k) {
        const Point& p = a[(k + len_a / 2) % len_a];
        base.push_back({p[0] + noise(engine), p[1] + noise(engine), p[2] + noise(engine)});
      }
      const std::array<double, 9> rot = axis_rotation(1.0, 2.0, -0.5, 0.7 + seed);
      const Point shift = {5.0, -3.0, 12.0};
      const std::vector<Point> b = moved(base, rot, shift);
      WeightRows w(len_a, std::vector<double>(len_b));
      for (auto& row : w) {
        for (double& x : row) x = unit(engine) < 0.1 ? 0.0 : unit(engine);
      }
      Instance inst(a, b, w);
      const double t[3] = {shift[0], shift[1], shift[2]};
      std::vector<Point> a_moved;
      for (const Point& p : a) a_moved.push_back(move_point(t, rot.data(), p));
      for (double cutoff : {4.0, 6.0}) {
        ResidueMap map(static_cast<size_t>(len_a), -1);
        const double score = inst.match(map, cutoff, t, rot.data());
        const std::string what = std::to_string(len_a) + "x" + std::to_string(len_b) +
                                 " seed " + std::to_string(seed) + " cutoff " +
                                 std::to_string(cutoff);
        expect_close(hungarian_matching(a_moved, b, w, cutoff), score, what);
        double written = 0.0;
        ASSERT_TRUE(matching_cost(a_moved, b, w, cutoff, map, &written)) << what;
        expect_close(written, score, what + " (cost of the written map)");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The cases that pin the behaviour, with identity superposition.

namespace {

struct PinnedCase {
  const char* name;
  std::vector<Point> a, b;
  WeightRows w;
  double cutoff;
  std::vector<int32_t> map_in;  // what the caller hands in
  std::vector<int32_t> expected_map;
  double expected_score;
};

const Point kFarA = {100.0, 100.0, 100.0};
const Point kFarB = {-100.0, -100.0, -100.0};

// The worked example: with cut-off 3, B1-A1 costs (1 - 9) * 0.75 = -6,
// B2-A1 (4 - 9) * 1 = -5 and B1-A2 (5 - 9) * w; residues 0 are far from
// everything.
std::vector<PinnedCase> pinned_cases() {
  const std::vector<Point> ex_a = {kFarA, {0, 0, 0}, {1, -1, -2}};
  const std::vector<Point> ex_b = {kFarB, {1, 0, 0}, {0, 2, 0}};
  // w[j][i]: A row j, B column i
  const WeightRows ex_w3 = {{1, 1, 1}, {1, 0.75, 1}, {1, 0.75, 1}};   // B1-A2 = -3
  const WeightRows ex_w1 = {{1, 1, 1}, {1, 0.75, 1}, {1, 0.25, 1}};   // B1-A2 = -1
  return {
      {"no pair within the cut-off", {{0, 0, 0}, {0, 20, 0}}, {{10, 0, 0}}, {{1}, {1}}, 3.0,
       {0, 0}, {-1, -1}, 0.0},
      {"one pair within the cut-off", {{0, 0, 0}}, {{1, 0, 0}}, {{0.5}}, 3.0, {-1}, {0}, -4.0},
      {"the map handed in is overwritten", {{0, 0, 0}, {50, 0, 0}, {0, 50, 0}},
       {{1, 0, 0}, {0, 0, 50}}, uniform_weights(3, 2, 1.0), 3.0, {1, 0, 1}, {0, -1, -1}, -8.0},
      {"a pair exactly at the cut-off is not matched", {{0, 0, 0}}, {{3, 0, 0}}, {{1}}, 3.0,
       {0}, {-1}, 0.0},
      {"a pair of weight 0 is not matched", {{0, 0, 0}}, {{1, 0, 0}}, {{0}}, 3.0, {0}, {-1},
       0.0},
      {"two A residues near one B residue: the cheaper pair", {{0, 0, 0}, {2, 0, 0}},
       {{1, 0, 0}}, {{0.5}, {1.0}}, 3.0, {-1, -1}, {-1, 0}, -8.0},
      {"two B residues near one A residue: the nearer pair", {{0, 0, 0}},
       {{0, 2, 0}, {0, 0, 1}}, {{1, 1}}, 3.0, {-1}, {1}, -8.0},
      {"a later path rearranges earlier pairs", ex_a, ex_b, ex_w3, 3.0, {-1, -1, -1},
       {-1, 2, 1}, -8.0},
      {"a rearranging path of cost 0 is not taken", ex_a, ex_b, ex_w1, 3.0, {-1, -1, -1},
       {-1, 1, -1}, -6.0},
      {"a negative cut-off acts like its absolute value", {{0, 0, 0}}, {{1, 0, 0}}, {{0.5}},
       -3.0, {-1}, {0}, -4.0},
      {"chain A empty", {}, {{0, 0, 0}}, {}, 3.0, {}, {}, 0.0},
      {"chain B empty", {{0, 0, 0}, {1, 1, 1}}, {}, {{}, {}}, 3.0, {4, 7}, {-1, -1}, 0.0},
      {"a cut-off that is not a number matches nothing", {{0, 0, 0}}, {{0, 0, 0}}, {{1}},
       std::nan(""), {0}, {-1}, 0.0},
  };
}

}  // namespace

TEST(Matching, PinnedCases) {
  for (const PinnedCase& c : pinned_cases()) {
    SCOPED_TRACE(c.name);
    Instance inst(c.a, c.b, c.w);
    ResidueMap map(c.map_in.begin(), c.map_in.end());
    const double score = inst.match(map, c.cutoff);
    EXPECT_EQ(map, ResidueMap(c.expected_map.begin(), c.expected_map.end()));
    EXPECT_DOUBLE_EQ(score, c.expected_score);
  }
}

// A cut-off whose square overflows (or is infinite) makes every pair an
// edge of infinite cost, and the shifted costs and the running cost C not a
// number; the phases must still end, when a phase reaches no free A residue.
TEST(Matching, EndsWhenTheSquaredCutoffOverflows) {
  const std::vector<Point> a = {{0, 0, 0}, {1, 0, 0}, {7, 7, 7}};
  const std::vector<Point> b = {{0, 0, 0}, {5, 0, 0}};
  const WeightRows w = {{1, 0}, {0.5, 1}, {1, 1}};
  for (double cutoff : {1e200, -1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(cutoff);
    // a regression would loop for ever: let the child die of an alarm, and
    // go no further here
    ASSERT_EXIT(
        {
          alarm(20);
          Instance inst(a, b, w);
          ResidueMap map(3, 0);
          inst.match(map, cutoff);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    Instance inst(a, b, w);
    ResidueMap map(3, 0);
    const double score = inst.match(map, cutoff);
    EXPECT_EQ(map, ResidueMap({-1, -1, -1}));
    EXPECT_EQ(score, 0.0);
  }
}

// Nothing in the matching is random, and it keeps no state between calls.
TEST(Matching, SameInputsGiveTheSameMapAndScore) {
  const std::vector<Point> a = random_walk(60, 5);
  std::vector<Point> b;
  for (size_t k = 0; k < a.size(); k += 2) b.push_back({a[k][0] + 0.7, a[k][1], a[k][2] - 0.4});
  for (size_t k = 1; k < a.size(); k += 2) b.push_back({a[k][0], a[k][1] + 0.9, a[k][2]});
  // equal weights: many equal costs and equal path lengths, so the heap's
  // order of equal keys decides
  Instance inst(a, b, uniform_weights(a.size(), b.size(), 1.0));
  ResidueMap first(a.size(), 0);
  const double score = inst.match(first, 6.0);
  for (int round = 0; round < 3; ++round) {
    ResidueMap again(a.size(), round);
    EXPECT_EQ(inst.match(again, 6.0), score);
    EXPECT_EQ(again, first);
  }
  expect_close(hungarian_matching(a, b, inst.weights, 6.0), score, "oracle");
}

// ---------------------------------------------------------------------------
// Against the textbook form.
//
// The matching keeps its heap on an array of small index-linked nodes; this
// is the same algorithm written plainly on FibHeap and HeapNode.  Equal keys
// abound (every free B residue starts each phase at 0, and most reduced path
// lengths come out exactly 0), so which node of equal key leaves the heap
// first decides predecessors and the path end; the two must agree bit for
// bit, map and score.

namespace {

double textbook_matching(const PairAligner& al, const double* t, const double* r,
                         ResidueMap& map, double cutoff) {
  const int len_a = al.m_len_a, len_b = al.m_len_b, n = len_a + len_b;
  const double inf = std::numeric_limits<double>::infinity();
  map.assign(static_cast<size_t>(len_a), -1);
  if (len_a == 0 || len_b == 0) return 0.0;
  std::vector<std::vector<double>> c(len_b + 1, std::vector<double>(len_a, 0.0));
  std::vector<std::vector<int>> edges(len_b);
  const CoordinateRows p = al.m_chain_a->transformed_coordinates(t, r);
  for (int i = 0; i < len_b; ++i) {
    const AtomRecord& b = al.m_chain_b->m_residues[i];
    for (int j = 0; j < len_a; ++j) {
      const double dx = p[j][0] - b.m_x, dy = p[j][1] - b.m_y, dz = p[j][2] - b.m_z;
      const double v = (dx * dx + dy * dy + dz * dz) - cutoff * cutoff;
      if (v <= 0) edges[i].push_back(j);
      c[i][j] = v * al.m_weights[j][i];
    }
  }
  std::vector<HeapNode> node(n);
  std::vector<int> pred(n), is_free(n, 1), is_open(n);
  for (int k = 0; k < n; ++k) node[k].m_index = k;
  double score = 0.0, shift = 0.0;
  for (int i = 0; i < len_b; ++i) {
    for (int j : edges[i]) {
      if (c[i][j] < shift) shift = c[i][j];
    }
  }
  for (int i = 0; i < len_b; ++i) {
    for (int j : edges[i]) c[i][j] -= shift;
  }
  double C = shift;
  FibHeap heap;
  for (;;) {
    for (int k = 0; k < n; ++k) {
      node[k].m_key = (k < len_b && is_free[k]) ? 0.0 : inf;
      heap.insert(&node[k]);
      pred[k] = -1;
      is_open[k] = 1;
    }
    double bestval = inf;
    int best = -1;
    auto lower = [&](int v, double key) {
      HeapNode kn;
      kn.m_neg_infinity = node[v].m_neg_infinity;
      kn.m_index = v;
      kn.m_key = key;
      heap.decrease_key(&node[v], kn);
    };
    while (FibHeapNode* x = heap.extract_min()) {
      HeapNode* u = static_cast<HeapNode*>(x);
      if (u->m_key > std::numeric_limits<double>::max()) {
        while (heap.extract_min() != nullptr) {
        }
        break;
      }
      const int ui = u->m_index;
      is_open[ui] = 0;
      if (ui < len_b) {
        for (int j : edges[ui]) {
          const int v = len_b + j;
          if (is_open[v] && map[j] != ui) {
            const double nk = u->m_key + c[ui][j];
            if (node[v].m_key > nk) {
              lower(v, nk);
              pred[v] = ui;
            }
          }
        }
      } else {
        const int j = ui - len_b, o = map[j];
        if (o >= 0 && is_open[o]) {
          const double nk = u->m_key - c[o][j];
          if (node[o].m_key > nk) {
            lower(o, nk);
            pred[o] = ui;
          }
        }
        if (is_free[ui]) {
          const double val = u->m_key + c[len_b][j];
          if (val < bestval) {
            bestval = val;
            best = ui;
          }
        }
      }
    }
    C = C + bestval;
    if (best < 0 || C >= 0) break;
    for (int i = 0; i < len_b; ++i) {
      for (int j : edges[i]) c[i][j] = (node[i].m_key - node[len_b + j].m_key) + c[i][j];
    }
    for (int j = 0; j < len_a; ++j) c[len_b][j] = (node[len_b + j].m_key - bestval) + c[len_b][j];
    for (int k = best; k >= 0 && pred[k] >= 0; k = pred[pred[k]]) {
      map[k - len_b] = pred[k];
      is_free[k] = 0;
      is_free[pred[k]] = 0;
    }
    score = score + C;
  }
  return score;
}

}  // namespace

TEST(Matching, AgreesBitForBitWithTheTextbookFormOnTieRichInstances) {
  std::mt19937 engine(31337);
  std::uniform_int_distribution<int> lattice(0, 9);
  std::uniform_int_distribution<int> pick(0, 2);
  std::normal_distribution<double> noise(0.0, 0.8);
  const double weight_set[] = {0.0, 0.5, 1.0};
  int compared = 0;
  for (int round = 0; round < 60; ++round) {
    const int kind = round % 4;
    const int len_a = 10 + (round * 7) % 70, len_b = 8 + (round * 11) % 75;
    std::vector<Point> a, b;
    if (kind < 2) {
      // lattice points: many exactly equal distances and costs
      for (int k = 0; k < len_a; ++k) a.push_back(Point{1.0 * lattice(engine), 1.0 * lattice(engine), 1.0 * lattice(engine)});
      for (int k = 0; k < len_b; ++k) b.push_back(Point{1.0 * lattice(engine), 1.0 * lattice(engine), 1.0 * lattice(engine)});
    } else {
      // protein-like: chain B a noisy copy of chain A
      a = random_walk(len_a, 500 + round);
      for (int k = 0; k < len_b; ++k) {
        const Point& q = a[(k * 3) % len_a];
        b.push_back(Point{q[0] + noise(engine), q[1] + noise(engine), q[2] + noise(engine)});
      }
    }
    WeightRows w(len_a, std::vector<double>(len_b, 1.0));
    if (kind % 2 == 1) {
      for (auto& row : w) {
        for (double& x : row) x = weight_set[pick(engine)];
      }
    }
    Instance inst(a, b, w);
    const std::array<double, 9> rot = axis_rotation(0.2, 1.0, 0.4, 0.05 * round);
    const double t[3] = {0.1 * kind, -0.2, 0.3};
    for (double cutoff : {3.0, 4.5, 6.0}) {
      ResidueMap fast(static_cast<size_t>(len_a), 0), plain;
      const double score = inst.match(fast, cutoff, t, rot.data());
      const double expected = textbook_matching(inst.aligner, t, rot.data(), plain, cutoff);
      EXPECT_EQ(fast, plain) << "round " << round << " cutoff " << cutoff;
      EXPECT_EQ(score, expected) << "round " << round << " cutoff " << cutoff;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 180);
}

// ---------------------------------------------------------------------------
// The heap node.

TEST(HeapNode, OrdersByFlagThenStrictlyByKey) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double key_x;
    bool flag_x;
    double key_y;
    bool flag_y;
    bool less;   // x.less(y)
    bool equal;  // x.equal(y)
  };
  const Row rows[] = {
      {1.0, false, 2.0, false, true, false},  {2.0, false, 1.0, false, false, false},
      {1.0, false, 1.0, false, false, true},  {nan, false, 1.0, false, false, false},
      {1.0, false, nan, false, false, false}, {nan, false, nan, false, false, false},
      {inf, true, -inf, false, true, false},  {-inf, false, inf, true, false, false},
      {1.0, true, 2.0, true, true, false},    {3.0, true, 3.0, true, false, true},
      {0.0, false, -0.0, false, false, true},
  };
  for (const Row& r : rows) {
    HeapNode x, y;
    x.m_key = r.key_x;
    x.m_neg_infinity = r.flag_x;
    y.m_key = r.key_y;
    y.m_neg_infinity = r.flag_y;
    EXPECT_EQ(x.less(y), r.less) << r.key_x << " " << r.flag_x << " vs " << r.key_y << " "
                                 << r.flag_y;
    EXPECT_EQ(x.equal(y), r.equal) << r.key_x << " " << r.flag_x << " vs " << r.key_y << " "
                                   << r.flag_y;
  }
}

TEST(HeapNode, AssignCopiesKeyAndFlagButNotTheIndexAndSetKeyClearsTheFlag) {
  HeapNode x, y;
  EXPECT_EQ(x.m_key, 0.0);
  x.m_index = 4;
  y.m_index = 9;
  y.m_key = -2.5;
  y.m_neg_infinity = 1;
  x.assign(y);
  EXPECT_EQ(x.m_key, -2.5);
  EXPECT_EQ(x.m_neg_infinity, 1);
  EXPECT_EQ(x.m_index, 4);
  x.set_key(7.0);
  EXPECT_EQ(x.m_key, 7.0);
  EXPECT_EQ(x.m_neg_infinity, 0);
}

// Through the heap: extraction in key order, equal keys by the heap's order,
// a lowered key taking effect.
TEST(HeapNode, DrivesTheFibonacciHeap) {
  std::vector<HeapNode> nodes(6);
  const double keys[] = {5.0, 3.0, 3.0, 8.0, 1.0, 9.0};
  FibHeap heap;
  for (int k = 0; k < 6; ++k) {
    nodes[k].m_index = k;
    nodes[k].m_key = keys[k];
    heap.insert(&nodes[k]);
  }
  HeapNode key;
  key.m_key = 2.0;
  EXPECT_EQ(heap.decrease_key(&nodes[3], key), 0);
  key.m_key = 10.0;
  EXPECT_EQ(heap.decrease_key(&nodes[5], key), -1);
  std::vector<int> order;
  while (FibHeapNode* n = heap.extract_min()) order.push_back(static_cast<HeapNode*>(n)->m_index);
  EXPECT_EQ(order, std::vector<int>({4, 3, 1, 2, 0, 5}));
}
