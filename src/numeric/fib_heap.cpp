// Fibonacci heap of intrusive, polymorphic nodes.
//
// Every ordering decision is a call of the node's virtual less(), and the
// order in which nodes of equal rank leave the heap follows from where a
// node is placed in a ring and which of two equal roots becomes the parent.
// Those placements are deliberate: a new root goes right of the minimum and
// replaces it only when strictly less; consolidation walks the root ring from
// the minimum, makes the walked root the parent of an equal one from the
// degree table, and rebuilds the root ring from the lowest degree up.

#include "numeric/fib_heap.h"

#include <cstdio>

namespace {

// Degrees the consolidation table can hold.  A root of degree d heads a tree
// of at least F(d + 2) nodes, so a heap whose node count fits an int32 never
// gets past degree 44; the table is read from slot 0 up, so slots that stay
// empty change nothing.
constexpr int kDegreeSlots = 48;

// Joins the ring entered at b into the ring entered at a so that the ring
// runs a, b's old right neighbour, ..., b, a's old right neighbour, ..., a.
inline void splice_rings(FibHeapNode* a, FibHeapNode* b) {
  FibHeapNode* a_right = a->m_right;
  FibHeapNode* b_right = b->m_right;
  a->m_right = b_right;
  b_right->m_left = a;
  b->m_right = a_right;
  a_right->m_left = b;
}

}  // namespace

// ---------------------------------------------------------------------------
// FibHeapNode: the base ranks by the negative-infinity flag alone.

FibHeapNode::~FibHeapNode() {}

FibHeapNode& FibHeapNode::assign(const FibHeapNode& rhs) {
  m_neg_infinity = rhs.m_neg_infinity;
  return *this;
}

bool FibHeapNode::equal(const FibHeapNode& rhs) const {
  return (m_neg_infinity != 0) == (rhs.m_neg_infinity != 0);
}

bool FibHeapNode::less(const FibHeapNode& rhs) const {
  return m_neg_infinity != 0 && rhs.m_neg_infinity == 0;
}

void FibHeapNode::print() const {}

// ---------------------------------------------------------------------------
// FibHeap

FibHeap::FibHeap()
    : m_min_root(nullptr), m_node_count(0), m_tree_count(0), m_marked_count(0), m_owns_nodes(0) {}

FibHeap::~FibHeap() {
  if (m_owns_nodes) {
    while (FibHeapNode* node = extract_min()) delete node;
  }
}

void FibHeap::insert(FibHeapNode* node) {
  if (node == nullptr) return;
  place_root(node);
  ++m_node_count;
}

void FibHeap::merge(FibHeap* other) {
  if (other == nullptr || other->m_min_root == nullptr) return;
  FibHeapNode* b = other->m_min_root;
  if (m_min_root == nullptr) {
    // An empty heap simply takes the other ring over.
    m_min_root = b;
  } else {
    FibHeapNode* a = m_min_root;
    splice_rings(a, b);
    if (b->less(*a)) m_min_root = b;
  }
  m_node_count += other->m_node_count;
  m_tree_count += other->m_tree_count;
  m_marked_count += other->m_marked_count;
  other->m_min_root = nullptr;
  other->m_node_count = other->m_tree_count = other->m_marked_count = 0;
  delete other;
}

FibHeapNode* FibHeap::extract_min() {
  FibHeapNode* z = m_min_root;
  if (z == nullptr) return nullptr;

  --m_node_count;
  FibHeapNode* next = z->m_right;
  next->m_left = z->m_left;
  z->m_left->m_right = next;
  z->m_left = z->m_right = nullptr;
  if (z->m_mark) {
    --m_marked_count;
    z->m_mark = 0;
  }
  z->m_degree = 0;

  FibHeapNode* child = z->m_children;
  if (next == z) {
    // z was the only root: its children (if any) are the root ring now.
    m_min_root = child;
  } else {
    m_min_root = next;
    if (child != nullptr) {
      // The children join the root ring as another heap's ring would; the
      // counts are settled by the consolidation below.
      splice_rings(next, child);
      if (child->less(*next)) m_min_root = child;
    }
  }
  z->m_parent = nullptr;
  z->m_children = nullptr;

  if (m_min_root != nullptr) {
    consolidate();
  } else {
    m_node_count = m_tree_count = m_marked_count = 0;
  }
  return z;
}

// Sets the new rank and restores heap order around the node.
int FibHeap::decrease_key(FibHeapNode* node, const FibHeapNode& key) {
  if (node == nullptr) return -1;
  if (node->less(key)) return -1;
  node->assign(key);
  FibHeapNode* parent = node->m_parent;
  if (parent != nullptr && node->less(*parent)) {
    cut(node, parent);
    cascading_cut(parent);
  }
  if (node->less(*m_min_root)) m_min_root = node;
  return 0;
}

// The node is given the negative-infinity rank, which puts it at the top,
// and is then extracted.  The flag is set on the node itself rather than
// copied from a base-class key node through assign(): a derived assign()
// would read a key that such a node does not have.  The node keeps its own
// key.  A conforming less() never ranks a node below the flag, so the
// refusal of a greater key cannot happen here.
int FibHeap::remove(FibHeapNode* node) {
  if (node == nullptr) return -1;
  node->m_neg_infinity = 1;
  FibHeapNode* parent = node->m_parent;
  if (parent != nullptr && node->less(*parent)) {
    cut(node, parent);
    cascading_cut(parent);
  }
  if (node->less(*m_min_root)) m_min_root = node;
  if (extract_min() == nullptr) return -1;
  if (m_owns_nodes) {
    delete node;
  } else {
    node->m_neg_infinity = 0;
  }
  return 0;
}

void FibHeap::print(FibHeapNode* tree, FibHeapNode* parent) const {
  FibHeapNode* start = tree != nullptr ? tree : m_min_root;
  if (start != nullptr) {
    FibHeapNode* p = start;
    do {
      if (p->m_left == nullptr) std::printf("(m_left is NULL)");
      p->print();
      if (p->m_parent != parent) std::printf("(m_parent is incorrect)");
      if (p->m_right == nullptr) {
        std::printf("(m_right is NULL)");
      } else if (p->m_right->m_left == p) {
        std::printf(" <-> ");
      } else {
        std::printf("(Error in m_left link m_left) ->");
      }
      p = p->m_right;
    } while (p != nullptr && p != start);
    std::putchar('\n');

    p = start;
    do {
      std::printf("m_children of ");
      p->print();
      std::printf(": ");
      if (p->m_children == nullptr) {
        std::puts("NONE");
      } else {
        print(p->m_children, p);
      }
      p = p->m_right;
    } while (p != nullptr && p != start);
  }
  if (parent == nullptr) std::puts("\n\n");
}

// y becomes a child of x, right of x's child pointer.  Only the
// consolidation links, and it rebuilds the root ring from its table
// afterwards, so y's old root-ring neighbours are left as they are.
void FibHeap::link(FibHeapNode* y, FibHeapNode* x) {
  --m_tree_count;
  y->m_parent = x;
  FibHeapNode* first = x->m_children;
  if (first == nullptr) {
    y->m_left = y->m_right = y;
    x->m_children = y;
  } else {
    y->m_left = first;
    y->m_right = first->m_right;
    first->m_right->m_left = y;
    first->m_right = y;
  }
  ++x->m_degree;
  if (y->m_mark) {
    --m_marked_count;
    y->m_mark = 0;
  }
}

// Makes an already counted node a root: unmarked, right of the minimum, the
// minimum only when strictly less.
void FibHeap::add_to_root_list(FibHeapNode* x) {
  if (x->m_mark) {
    --m_marked_count;
    x->m_mark = 0;
  }
  place_root(x);
}

// Puts x into the root ring right of the minimum; it becomes the minimum only
// when strictly less, so among equal keys the older minimum stays.
void FibHeap::place_root(FibHeapNode* x) {
  if (m_min_root == nullptr) {
    x->m_left = x->m_right = x;
    m_min_root = x;
  } else {
    FibHeapNode* min = m_min_root;
    x->m_right = min->m_right;
    x->m_left = min;
    min->m_right->m_left = x;
    min->m_right = x;
    if (x->less(*min)) m_min_root = x;
  }
  ++m_tree_count;
  x->m_parent = nullptr;
}

// Takes x out of the ring of children of y and makes it a root.
void FibHeap::cut(FibHeapNode* x, FibHeapNode* y) {
  if (y->m_children == x) y->m_children = x->m_right == x ? nullptr : x->m_right;
  --y->m_degree;
  x->m_left->m_right = x->m_right;
  x->m_right->m_left = x->m_left;
  add_to_root_list(x);
}

// Marks y on its first loss of a child; cuts it on the second and goes on
// with its parent.  Roots are never marked.
void FibHeap::cascading_cut(FibHeapNode* y) {
  FibHeapNode* z;
  while ((z = y->m_parent) != nullptr) {
    if (!y->m_mark) {
      y->m_mark = 1;
      ++m_marked_count;
      return;
    }
    cut(y, z);
    y = z;
  }
}

void FibHeap::consolidate() {
  FibHeapNode* table[kDegreeSlots] = {};
  int top = -1;

  // Walk the root ring once from the minimum.  Only walked roots are ever
  // linked, so the right links of the roots still ahead stay intact and the
  // walk ends when it comes back to where it started.
  FibHeapNode* const start = m_min_root;
  FibHeapNode* next = start;
  do {
    FibHeapNode* x = next;
    next = x->m_right;
    int d = x->m_degree;
    while (FibHeapNode* y = table[d]) {
      if (y->less(*x)) {
        FibHeapNode* t = x;
        x = y;
        y = t;
      }
      link(y, x);
      table[d] = nullptr;
      ++d;
    }
    table[d] = x;
    if (d > top) top = d;
  } while (next != start);

  m_min_root = nullptr;
  m_tree_count = 0;
  for (int d = 0; d <= top; ++d) {
    if (table[d] != nullptr) add_to_root_list(table[d]);
  }
}
