// Order-free residue matching: a minimum-cost bipartite matching between the
// residues of chain B and chain A under a given superposition, solved by
// successive shortest augmenting paths (Dijkstra on a Fibonacci heap over
// costs kept non-negative by node potentials).

#include "align/matching.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "align/pair_aligner.h"
#include "numeric/fib_heap.h"
#include "structure/protein_chain.h"

// ---------------------------------------------------------------------------
// HeapNode: ranked by the negative-infinity flag first, then by key.
//
// A HeapNode heap only ever holds HeapNodes and is only ever handed HeapNodes
// as key nodes, so the argument of assign() and less() is read as one.

HeapNode::~HeapNode() {}

FibHeapNode& HeapNode::assign(const FibHeapNode& rhs) {
  m_neg_infinity = rhs.m_neg_infinity;
  m_key = static_cast<const HeapNode&>(rhs).m_key;
  return *this;
}

bool HeapNode::equal(const FibHeapNode& rhs) const {
  if ((m_neg_infinity != 0) != (rhs.m_neg_infinity != 0)) return false;
  return m_key == static_cast<const HeapNode&>(rhs).m_key;
}

bool HeapNode::less(const FibHeapNode& rhs) const {
  const bool mine = m_neg_infinity != 0;
  if (mine != (rhs.m_neg_infinity != 0)) return mine;
  // strict, and false when either key is not a number
  return m_key < static_cast<const HeapNode&>(rhs).m_key;
}

void HeapNode::set_key(double value) {
  m_key = value;
  m_neg_infinity = 0;
}

namespace {

// ---------------------------------------------------------------------------
// The matching's heap: the Fibonacci heap of FibHeap over HeapNode keys,
// move for move, on an array of small index-linked nodes.  FibHeap itself
// would give the same results; this copy spares a virtual call per
// comparison and keeps two nodes to a cache line where a HeapNode fills
// one, which the phases, each of which inserts and extracts every node,
// feel directly (the matching runs about 1.6 times as fast).
//
// The matching never sets the negative-infinity flag, so HeapNode::less
// reduces to "key < key" (keys are never NaN: a key is only ever lowered to a
// strictly smaller value).  Every placement that decides the order of equal
// keys is FibHeap's: a new root goes right of the minimum and replaces it
// only when strictly less; an extracted minimum's children are spliced in
// right of the new minimum; the consolidation walks the root ring from the
// minimum, the walked root becomes the parent of an equal one from the
// degree table, a child goes right of its parent's child pointer, and the
// root ring is rebuilt from the lowest degree up.  A phase that stops at the
// first infinite key leaves nodes in the heap; the next fill puts every node
// back in the state an extraction leaves (no child, degree 0, no mark), so
// that is the same as extracting them all.

// Links, degree and mark belong to the heap; open (not extracted in this
// phase) and pred (the node whose relaxation last lowered the key) to the
// matching, kept here so that a relaxation touches one node.
struct MatchNode {
  int32_t left;
  int32_t right;
  int32_t parent;
  int32_t child;
  int16_t degree;
  uint8_t mark;
  uint8_t open;
  int32_t pred;
  double key;
};

// A root of degree d heads at least F(d + 2) nodes; 64 slots are far more
// than any heap of int32 node numbers needs.
constexpr int kDegreeSlots = 64;

class MatchHeap {
 public:
  explicit MatchHeap(MatchNode* nodes) : m_nodes(nodes) {}

  bool empty() const { return m_min < 0; }
  int32_t min() const { return m_min; }

  // A node in the state an extraction leaves, with the given key, joins the
  // root ring.
  void insert(int32_t x, double key) {
    MatchNode& n = m_nodes[x];
    n.child = -1;
    n.degree = 0;
    n.mark = 0;
    n.key = key;
    add_root(x);
  }

  void clear() { m_min = -1; }

  int32_t extract_min() {
    MatchNode* const nodes = m_nodes;
    const int32_t z = m_min;
    MatchNode& nz = nodes[z];
    const int32_t next = nz.right;
    nodes[next].left = nz.left;
    nodes[nz.left].right = next;
    nz.mark = 0;
    nz.degree = 0;
    const int32_t child = nz.child;
    if (next == z) {
      m_min = child;
    } else {
      m_min = next;
      if (child >= 0) {
        splice(next, child);
        if (nodes[child].key < nodes[next].key) m_min = child;
      }
    }
    nz.parent = -1;
    nz.child = -1;
    if (m_min >= 0) consolidate();
    return z;
  }

  // The caller has found key strictly below the node's key.
  void decrease_key(int32_t x, double key) {
    MatchNode* const nodes = m_nodes;
    nodes[x].key = key;
    const int32_t p = nodes[x].parent;
    if (p >= 0 && key < nodes[p].key) {
      cut(x, p);
      cascading_cut(p);
    }
    if (key < nodes[m_min].key) m_min = x;
  }

 private:
  // Joins the ring entered at b into the ring entered at a: a, b's old right
  // neighbour, ..., b, a's old right neighbour, ..., a.
  void splice(int32_t a, int32_t b) {
    MatchNode* const nodes = m_nodes;
    const int32_t a_right = nodes[a].right;
    const int32_t b_right = nodes[b].right;
    nodes[a].right = b_right;
    nodes[b_right].left = a;
    nodes[b].right = a_right;
    nodes[a_right].left = b;
  }

  // Right of the minimum, the minimum only when strictly less; unmarked.
  void add_root(int32_t x) {
    MatchNode* const nodes = m_nodes;
    MatchNode& n = nodes[x];
    n.mark = 0;
    n.parent = -1;
    const int32_t min = m_min;
    if (min < 0) {
      n.left = n.right = x;
      m_min = x;
    } else {
      MatchNode& m = nodes[min];
      n.right = m.right;
      n.left = min;
      nodes[m.right].left = x;
      m.right = x;
      m_min = n.key < m.key ? x : min;
    }
  }

  // y becomes a child of x, right of x's child pointer.
  void link(int32_t y, int32_t x) {
    MatchNode* const nodes = m_nodes;
    MatchNode& ny = nodes[y];
    MatchNode& nx = nodes[x];
    ny.parent = x;
    const int32_t first = nx.child;
    if (first < 0) {
      ny.left = ny.right = y;
      nx.child = y;
    } else {
      MatchNode& nf = nodes[first];
      ny.left = first;
      ny.right = nf.right;
      nodes[nf.right].left = y;
      nf.right = y;
    }
    ++nx.degree;
    ny.mark = 0;
  }

  void cut(int32_t x, int32_t y) {
    MatchNode* const nodes = m_nodes;
    MatchNode& nx = nodes[x];
    MatchNode& ny = nodes[y];
    if (ny.child == x) ny.child = nx.right == x ? -1 : nx.right;
    --ny.degree;
    nodes[nx.left].right = nx.right;
    nodes[nx.right].left = nx.left;
    add_root(x);
  }

  void cascading_cut(int32_t y) {
    MatchNode* const nodes = m_nodes;
    int32_t z;
    while ((z = nodes[y].parent) >= 0) {
      if (!nodes[y].mark) {
        nodes[y].mark = 1;
        return;
      }
      cut(y, z);
      y = z;
    }
  }

  // Links roots of equal degree until all degrees differ, then rebuilds the
  // root ring from the lowest degree up.  occupied has bit d set while slot d
  // of the degree table holds a root.
  void consolidate() {
    MatchNode* const nodes = m_nodes;
    int32_t table[kDegreeSlots];
    uint64_t occupied = 0;
    const int32_t start = m_min;
    int32_t next = start;
    do {
      int32_t x = next;
      next = nodes[x].right;
      int d = nodes[x].degree;
      while ((occupied >> d) & 1u) {
        const int32_t other = table[d];
        // the lesser becomes the parent; on equal keys the walked root
        const bool swap = nodes[other].key < nodes[x].key;
        const int32_t parent = swap ? other : x;
        const int32_t child = swap ? x : other;
        x = parent;
        link(child, parent);
        occupied &= ~(uint64_t{1} << d);
        ++d;
      }
      table[d] = x;
      occupied |= uint64_t{1} << d;
    } while (next != start);

    m_min = -1;
    while (occupied != 0) {
      const int d = __builtin_ctzll(occupied);
      occupied &= occupied - 1;
      add_root(table[d]);
    }
  }

  MatchNode* m_nodes;
  int32_t m_min = -1;
};

}  // namespace

// ---------------------------------------------------------------------------
// The matching.
//
// Graph nodes 0 .. lenB - 1 are the residues of chain B, lenB .. lenB + lenA - 1
// those of chain A.  B residue i and A residue j are joined when their
// squared distance is within the squared cut-off.  All working storage is
// taken once per call, in contiguous blocks: the cost table of lenB + 1 rows
// of lenA doubles (row i < lenB holds the costs of B residue i's edges in
// the order of its edge list, row lenB the exit values of the A residues),
// the edge lists (lenB rows of lenA A indices), the per-node data, and the
// heap nodes that every phase inserts again.

double PairAligner::align_nonsequential(const double* translation, const double* rotation,
                                        ResidueMap& map, double cutoff) const {
  const int32_t len_a = m_len_a;
  const int32_t len_b = m_len_b;
  if (static_cast<int64_t>(map.size()) < len_a) map.resize(static_cast<size_t>(len_a));
  int32_t* const match = map.data();
  for (int32_t j = 0; j < len_a; ++j) match[j] = -1;
  // without residues on one side there is no edge and nothing to match
  if (len_a == 0 || len_b == 0) return 0.0;

  const double infinity = std::numeric_limits<double>::infinity();
  const double largest = std::numeric_limits<double>::max();
  const int32_t node_count = len_b + len_a;
  const size_t row = static_cast<size_t>(len_a);

  std::unique_ptr<double[]> cost_block(new double[(static_cast<size_t>(len_b) + 1) * row]);
  double* const cost = cost_block.get();
  double* const exit_value = cost + static_cast<size_t>(len_b) * row;
  // edge lists, their counts; per node: pred_edge (the position in its
  // pred's edge list of the edge that last lowered an A node's key); per A
  // residue: the position of its matched pair in its B residue's list
  std::unique_ptr<int32_t[]> int_block(
      new int32_t[static_cast<size_t>(len_b) * row + static_cast<size_t>(len_b) +
                  static_cast<size_t>(node_count) + row]);
  int32_t* const edges = int_block.get();
  int32_t* const edge_count = edges + static_cast<size_t>(len_b) * row;
  int32_t* const pred_edge = edge_count + len_b;
  int32_t* const match_edge = pred_edge + node_count;
  std::unique_ptr<uint8_t[]> is_free(new uint8_t[static_cast<size_t>(node_count)]);
  std::unique_ptr<MatchNode[]> nodes(new MatchNode[static_cast<size_t>(node_count)]);

  // 1. Costs and edges; the shift C of step 3 is scanned along the way, in
  //    the same order (B residues, then A residues, ascending).
  const double cutoff_sq = cutoff * cutoff;
  double c_run = 0.0;
  {
    const CoordinateRows moved = m_chain_a->transformed_coordinates(translation, rotation);
    const AtomRecord* const residues_b = m_chain_b->m_residues.data();
    for (int32_t i = 0; i < len_b; ++i) {
      const double bx = residues_b[i].m_x;
      const double by = residues_b[i].m_y;
      const double bz = residues_b[i].m_z;
      double* const cost_row = cost + static_cast<size_t>(i) * row;
      int32_t* const edge_row = edges + static_cast<size_t>(i) * row;
      int32_t count = 0;
      for (int32_t j = 0; j < len_a; ++j) {
        const double* p = moved[j];
        const double dx = p[0] - bx;
        const double dy = p[1] - by;
        const double dz = p[2] - bz;
        const double s = dx * dx + dy * dy + dz * dz;
        const double v = s - cutoff_sq;
        // the edge test takes the unweighted value; not a number is no edge
        if (v <= 0.0) {
          const double c = v * m_weights[j][i];
          edge_row[count] = j;
          cost_row[count] = c;
          ++count;
          if (c < c_run) c_run = c;
        }
      }
      edge_count[i] = count;
    }
  }

  // 2. Start: everything free, nothing matched, no exit value, score 0.
  for (int32_t k = 0; k < node_count; ++k) is_free[k] = 1;
  for (int32_t j = 0; j < len_a; ++j) exit_value[j] = 0.0;
  double score = 0.0;

  // 3. Shift the edge costs so that none is negative (exit values stay).
  for (int32_t i = 0; i < len_b; ++i) {
    double* const cost_row = cost + static_cast<size_t>(i) * row;
    for (int32_t t = 0, n = edge_count[i]; t < n; ++t) cost_row[t] = cost_row[t] - c_run;
  }

  MatchHeap heap(nodes.get());
  MatchNode* const node = nodes.get();

  for (;;) {
    // 4. Fill: free B nodes start at 0, every other node at +infinity.
    heap.clear();
    for (int32_t k = 0; k < node_count; ++k) {
      heap.insert(k, (k < len_b && is_free[k]) ? 0.0 : infinity);
      node[k].pred = -1;
      node[k].open = 1;
    }
    double bestval = infinity;
    int32_t best = -1;

    // 5. Shortest paths in the reduced costs.  The nodes left when the
    //    minimum is infinite are unreachable in this phase; the next fill
    //    takes them all back.
    while (!heap.empty() && node[heap.min()].key <= largest) {
      const int32_t ui = heap.extract_min();
      const double key_u = node[ui].key;
      node[ui].open = 0;
      if (ui < len_b) {
        const double* const cost_row = cost + static_cast<size_t>(ui) * row;
        const int32_t* const edge_row = edges + static_cast<size_t>(ui) * row;
        for (int32_t t = 0, n = edge_count[ui]; t < n; ++t) {
          const int32_t j = edge_row[t];
          const int32_t v = len_b + j;
          // the edge of u's own matched pair is not taken forwards
          if (node[v].open && match[j] != ui) {
            const double newkey = key_u + cost_row[t];
            if (node[v].key > newkey) {
              heap.decrease_key(v, newkey);
              node[v].pred = ui;
              pred_edge[v] = t;
            }
          }
        }
      } else {
        const int32_t j = ui - len_b;
        const int32_t o = match[j];
        if (o >= 0 && node[o].open) {
          const double newkey = key_u - cost[static_cast<size_t>(o) * row + match_edge[j]];
          if (node[o].key > newkey) {
            heap.decrease_key(o, newkey);
            node[o].pred = ui;
          }
        }
        if (is_free[ui]) {
          // among equal values the free A node extracted first stays best
          const double val = key_u + exit_value[j];
          if (val < bestval) {
            bestval = val;
            best = ui;
          }
        }
      }
    }

    // 6. Stop test.  A phase that reached no free A node ends the phases
    //    whatever C holds: C is not a number when the squared cut-off
    //    overflows, and "C >= 0" alone would then never end them.
    c_run = c_run + bestval;
    if (best < 0 || c_run >= 0.0) break;

    // 7. Potentials from this phase's keys, before the augmentation.
    for (int32_t i = 0; i < len_b; ++i) {
      const double key_i = node[i].key;
      double* const cost_row = cost + static_cast<size_t>(i) * row;
      const int32_t* const edge_row = edges + static_cast<size_t>(i) * row;
      for (int32_t t = 0, n = edge_count[i]; t < n; ++t) {
        cost_row[t] = (key_i - node[len_b + edge_row[t]].key) + cost_row[t];
      }
    }
    for (int32_t j = 0; j < len_a; ++j) {
      exit_value[j] = (node[len_b + j].key - bestval) + exit_value[j];
    }

    // 8. Augmentation: back from the free A end, each A node takes the B
    //    node before it; the walk ends at the path's free B start.
    for (int32_t k = best; k >= 0 && node[k].pred >= 0; k = node[node[k].pred].pred) {
      const int32_t i = node[k].pred;
      match[k - len_b] = i;
      match_edge[k - len_b] = pred_edge[k];
      is_free[k] = 0;
      is_free[i] = 0;
    }

    // 9. The path's cost in the unreduced costs.
    score = score + c_run;
  }
  return score;
}
