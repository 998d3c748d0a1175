// Cost of the numerical kernels: the Fibonacci heap under a mix of
// operations and under the fill-and-drain pattern of one matching phase,
// and the 3 x 3 singular value decomposition of one superposition.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "numeric/fib_heap.h"
#include "numeric/svd.h"

namespace {

// The shape of the matching's node: a double key ranked after the flag.
class KeyNode : public FibHeapNode {
 public:
  FibHeapNode& assign(const FibHeapNode& rhs) override {
    FibHeapNode::assign(rhs);
    m_key = static_cast<const KeyNode&>(rhs).m_key;
    return *this;
  }
  bool less(const FibHeapNode& rhs) const override {
    const KeyNode& other = static_cast<const KeyNode&>(rhs);
    if ((m_neg_infinity != 0) != (other.m_neg_infinity != 0)) return m_neg_infinity != 0;
    return m_key < other.m_key;
  }
  double m_key = 0.0;
  int32_t m_index = 0;
};

enum class Op : uint8_t { insert, extract, decrease };

struct Step {
  Op op;
  int32_t node;  // insert: the node; decrease: a pick among the nodes in the heap
  double key;    // insert: the key; decrease: the amount taken off
};

// One million operations on a pool of nodes: about 40% inserts, 30%
// extractions and 30% key decreases, keys drawn from a small range so that
// ties are common, as they are in the matching.
std::vector<Step> mixed_script(int pool, int count) {
  std::mt19937 rng(42);
  std::vector<Step> script;
  script.reserve(count);
  std::vector<int> free_nodes;
  for (int i = pool - 1; i >= 0; --i) free_nodes.push_back(i);
  int size = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned roll = rng() % 10;
    if ((roll < 4 || size == 0) && !free_nodes.empty()) {
      int node = free_nodes.back();
      free_nodes.pop_back();
      script.push_back({Op::insert, node, static_cast<double>(rng() % 1000)});
      ++size;
    } else if (roll < 7) {
      script.push_back({Op::extract, -1, 0.0});
      --size;
    } else {
      script.push_back({Op::decrease, static_cast<int32_t>(rng()), static_cast<double>(rng() % 50)});
    }
    // The extracted node is only known when the script runs; hand the pool
    // back generously so inserts never starve.
    if (free_nodes.size() < 16) {
      for (int n = 0; n < pool; ++n) free_nodes.push_back(n);
    }
  }
  return script;
}

void BM_FibHeapMixedMillion(benchmark::State& state) {
  const int pool = static_cast<int>(state.range(0));
  const std::vector<Step> script = mixed_script(pool, 1000000);
  std::vector<KeyNode> nodes(pool);
  std::vector<int> live;            // nodes now in the heap
  std::vector<int> slot(pool, -1);  // position in live
  live.reserve(pool);
  KeyNode key;
  for (auto _ : state) {
    // Nodes left in the last round's heap are still linked: start afresh.
    state.PauseTiming();
    for (KeyNode& node : nodes) node = KeyNode();
    live.clear();
    std::fill(slot.begin(), slot.end(), -1);
    state.ResumeTiming();
    FibHeap heap;
    for (const Step& s : script) {
      switch (s.op) {
        case Op::insert:
          if (slot[s.node] >= 0) break;  // still in the heap
          nodes[s.node].m_key = s.key;
          heap.insert(&nodes[s.node]);
          slot[s.node] = static_cast<int>(live.size());
          live.push_back(s.node);
          break;
        case Op::extract:
          if (FibHeapNode* out = heap.extract_min()) {
            const int n = static_cast<int>(static_cast<KeyNode*>(out) - nodes.data());
            const int at = slot[n];
            live[at] = live.back();
            slot[live[at]] = at;
            live.pop_back();
            slot[n] = -1;
          }
          break;
        case Op::decrease:
          if (!live.empty()) {
            KeyNode& target = nodes[live[static_cast<uint32_t>(s.node) % live.size()]];
            key.m_key = target.m_key - s.key;
            heap.decrease_key(&target, key);
          }
          break;
      }
    }
    benchmark::DoNotOptimize(heap.m_node_count);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_FibHeapMixedMillion)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One matching phase: n nodes inserted (a few with key 0, the rest
// unreached), then drained while each extraction lowers the keys of a few
// later nodes, as Dijkstra's algorithm does.
void BM_FibHeapPhase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  std::vector<std::vector<int>> edges(n);
  std::vector<std::vector<double>> costs(n);
  for (int i = 0; i < n; ++i) {
    for (int e = 0; e < 8; ++e) {
      edges[i].push_back(static_cast<int>(rng() % n));
      costs[i].push_back(static_cast<double>(rng() % 100));
    }
  }
  std::vector<KeyNode> nodes(n);
  std::vector<char> open(n);
  KeyNode key;
  for (auto _ : state) {
    FibHeap heap;
    for (int i = 0; i < n; ++i) {
      nodes[i].m_key = i % 16 == 0 ? 0.0 : 1e300;
      nodes[i].m_index = i;
      open[i] = 1;
      heap.insert(&nodes[i]);
    }
    while (FibHeapNode* out = heap.extract_min()) {
      KeyNode* u = static_cast<KeyNode*>(out);
      open[u->m_index] = 0;
      for (std::size_t e = 0; e < edges[u->m_index].size(); ++e) {
        KeyNode& v = nodes[edges[u->m_index][e]];
        const double candidate = u->m_key + costs[u->m_index][e];
        if (open[v.m_index] && v.m_key > candidate) {
          key.m_key = candidate;
          heap.decrease_key(&v, key);
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FibHeapPhase)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

// 3 x 3 decompositions of covariance-like matrices, one call each.
void BM_Svd3x3(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  constexpr int kMatrices = 1024;
  std::vector<double> inputs(kMatrices * 9);
  for (double& x : inputs) x = u(rng);
  // 1-based storage: element 0 of each row and of the tables unused.
  double a_store[4][4] = {}, v_store[4][4] = {}, w[4] = {};
  double* a[4] = {nullptr, a_store[1], a_store[2], a_store[3]};
  double* v[4] = {nullptr, v_store[1], v_store[2], v_store[3]};
  int next = 0;
  for (auto _ : state) {
    const double* in = &inputs[9 * next];
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) a_store[r][c] = in[3 * (r - 1) + (c - 1)];
    svdcmp(a, 3, 3, w, v);
    benchmark::DoNotOptimize(w);
    benchmark::ClobberMemory();
    next = (next + 1) % kMatrices;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Svd3x3);

}  // namespace
