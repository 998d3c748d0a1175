// Fibonacci heap: hand-traced cases (ties, tree shapes, marks and cuts), the
// debug print, ownership, and a long randomised run against an ordered
// reference with every structural invariant checked after each step.

#include "numeric/fib_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A node with a double key, ranked like the matching's nodes: the
// negative-infinity flag first, then the key.
class Item : public FibHeapNode {
 public:
  explicit Item(double key = 0.0, int id = 0) : key(key), id(id) {}
  ~Item() override { ++destroyed; }
  FibHeapNode& assign(const FibHeapNode& rhs) override {
    FibHeapNode::assign(rhs);
    key = static_cast<const Item&>(rhs).key;
    return *this;
  }
  bool less(const FibHeapNode& rhs) const override {
    const Item& other = static_cast<const Item&>(rhs);
    if ((m_neg_infinity != 0) != (other.m_neg_infinity != 0)) return m_neg_infinity != 0;
    return key < other.key;
  }
  void print() const override { std::printf("%d", id); }

  double key;
  int id;
  static int destroyed;
};
int Item::destroyed = 0;

// Items n[1] .. n[count] with the given keys (n[0] unused).
std::vector<Item> make_items(const std::vector<double>& keys) {
  std::vector<Item> items;
  items.reserve(keys.size() + 1);
  items.emplace_back(0.0, 0);
  for (std::size_t i = 0; i < keys.size(); ++i) items.emplace_back(keys[i], static_cast<int>(i + 1));
  return items;
}

int id_of(const FibHeapNode* node) { return node ? static_cast<const Item*>(node)->id : -1; }

// Ids around a ring, following m_right from `start`.
std::vector<int> ring(const FibHeapNode* start) {
  std::vector<int> ids;
  if (!start) return ids;
  const FibHeapNode* p = start;
  do {
    ids.push_back(id_of(p));
    p = p->m_right;
  } while (p != start && ids.size() < 100000);
  return ids;
}

std::vector<int> drain(FibHeap& heap) {
  std::vector<int> ids;
  while (FibHeapNode* node = heap.extract_min()) ids.push_back(id_of(node));
  return ids;
}

// ---------------------------------------------------------------------------
// Invariant checker: ring links mutual, parents and degrees right, heap
// order, the minimum a least root, the three counts exact, roots unmarked,
// and every tree at least as large as its degree allows (F(d + 2) nodes for
// degree d) -- which a wrong marking or cascading cut breaks sooner or later.

struct HeapCensus {
  int nodes = 0, trees = 0, marked = 0;
  std::vector<int> root_degrees;
};

uint64_t fibonacci(int k) {  // F(1) = F(2) = 1
  uint64_t a = 0, b = 1;
  for (int i = 0; i < k; ++i) {
    uint64_t t = a + b;
    a = b;
    b = t;
  }
  return a;
}

int check_subtree(const FibHeapNode* node, HeapCensus& census, std::set<const FibHeapNode*>& seen) {
  int size = 1;
  EXPECT_TRUE(seen.insert(node).second) << "node " << id_of(node) << " reached twice";
  ++census.nodes;
  if (node->m_mark) ++census.marked;
  int children = 0;
  if (const FibHeapNode* first = node->m_children) {
    const FibHeapNode* c = first;
    do {
      ++children;
      EXPECT_EQ(c->m_parent, node) << "child " << id_of(c);
      EXPECT_EQ(c->m_right->m_left, c) << "child ring link at " << id_of(c);
      EXPECT_FALSE(c->less(*node)) << "child " << id_of(c) << " below its parent " << id_of(node);
      size += check_subtree(c, census, seen);
      c = c->m_right;
    } while (c != first && children <= 100000);
  }
  EXPECT_EQ(node->m_degree, children) << "degree of " << id_of(node);
  EXPECT_GE(static_cast<uint64_t>(size), fibonacci(node->m_degree + 2)) << "tree of " << id_of(node);
  return size;
}

HeapCensus check_heap(const FibHeap& heap) {
  HeapCensus census;
  std::set<const FibHeapNode*> seen;
  if (const FibHeapNode* min = heap.m_min_root) {
    const FibHeapNode* r = min;
    do {
      ++census.trees;
      EXPECT_EQ(r->m_parent, nullptr) << "root " << id_of(r);
      EXPECT_EQ(r->m_mark, 0) << "root " << id_of(r) << " is marked";
      EXPECT_EQ(r->m_right->m_left, r) << "root ring link at " << id_of(r);
      EXPECT_FALSE(r->less(*min)) << "root " << id_of(r) << " below the minimum";
      census.root_degrees.push_back(r->m_degree);
      check_subtree(r, census, seen);
      r = r->m_right;
    } while (r != min && census.trees <= 100000);
  }
  EXPECT_EQ(heap.m_node_count, census.nodes);
  EXPECT_EQ(heap.m_tree_count, census.trees);
  EXPECT_EQ(heap.m_marked_count, census.marked);
  return census;
}

bool distinct_root_degrees(const HeapCensus& census) {
  std::set<int> degrees(census.root_degrees.begin(), census.root_degrees.end());
  return degrees.size() == census.root_degrees.size();
}

void expect_detached(const FibHeapNode* node) {
  EXPECT_EQ(node->m_left, nullptr);
  EXPECT_EQ(node->m_right, nullptr);
  EXPECT_EQ(node->m_parent, nullptr);
  EXPECT_EQ(node->m_children, nullptr);
  EXPECT_EQ(node->m_degree, 0);
  EXPECT_EQ(node->m_mark, 0);
}

// Every link field of every item, to show that an operation changed none.
struct Snapshot {
  std::vector<std::vector<const void*>> links;
  std::vector<int> numbers;
  bool operator==(const Snapshot& o) const { return links == o.links && numbers == o.numbers; }
};
Snapshot snapshot(const std::vector<Item>& items, const FibHeap& heap) {
  Snapshot s;
  for (const Item& n : items) {
    s.links.push_back({n.m_left, n.m_right, n.m_parent, n.m_children});
    s.numbers.insert(s.numbers.end(), {n.m_degree, n.m_mark, n.m_neg_infinity});
  }
  s.links.push_back({heap.m_min_root});
  s.numbers.insert(s.numbers.end(), {heap.m_node_count, heap.m_tree_count, heap.m_marked_count});
  return s;
}

// Nine nodes of keys 0 .. 8 (ids 1 .. 9, id k has key k - 1) inserted in
// order, then the minimum extracted.  The consolidation leaves one tree:
//   2 { 3, 6 { 7, 8 { 9 } }, 4 { 5 } }
// (children listed in ring order from the child pointer).
struct NineNodeTree {
  std::vector<Item> n = make_items({0, 1, 2, 3, 4, 5, 6, 7, 8});
  FibHeap heap;
  NineNodeTree() {
    for (int i = 1; i <= 9; ++i) heap.insert(&n[i]);
    EXPECT_EQ(id_of(heap.extract_min()), 1);
  }
};

// ---------------------------------------------------------------------------

TEST(FibHeap, NullAndEmptyAreRefused) {
  FibHeap heap;
  Item key(1.0);
  heap.insert(nullptr);
  EXPECT_EQ(heap.extract_min(), nullptr);
  EXPECT_EQ(heap.decrease_key(nullptr, key), -1);
  EXPECT_EQ(heap.remove(nullptr), -1);
  EXPECT_EQ(heap.m_min_root, nullptr);
  EXPECT_EQ(heap.m_node_count, 0);
  EXPECT_EQ(heap.m_tree_count, 0);
  EXPECT_EQ(heap.m_marked_count, 0);
  EXPECT_EQ(heap.m_owns_nodes, 0);
}

TEST(FibHeap, BaseNodeRanksByTheFlagAlone) {
  FibHeapNode plain, flagged;
  flagged.m_neg_infinity = 1;
  EXPECT_TRUE(flagged.less(plain));
  EXPECT_FALSE(plain.less(flagged));
  EXPECT_FALSE(plain.less(plain));
  EXPECT_FALSE(flagged.less(flagged));
  EXPECT_TRUE(plain.equal(plain));
  EXPECT_TRUE(flagged.equal(flagged));
  EXPECT_FALSE(plain.equal(flagged));
  FibHeapNode target;
  FibHeapNode other;
  target.m_right = &other;  // links are not part of the rank
  EXPECT_EQ(&target.assign(flagged), &target);
  EXPECT_EQ(target.m_neg_infinity, 1);
  EXPECT_EQ(target.m_right, &other);
  testing::internal::CaptureStdout();
  plain.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FibHeap, EqualKeysKeepTheFirstMinimum) {
  // 5, 3, 3: the first 3 leaves first, then the second.
  std::vector<Item> n = make_items({5, 3, 3});
  FibHeap heap;
  for (int i = 1; i <= 3; ++i) heap.insert(&n[i]);
  EXPECT_EQ(heap.m_min_root, &n[2]);
  // Each new root sits right of the minimum at the time.
  EXPECT_EQ(ring(heap.m_min_root), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(drain(heap), (std::vector<int>{2, 3, 1}));
}

TEST(FibHeap, EqualKeysLeaveInTheHeapsOrder) {
  // All keys equal, so only placement and tie rules decide.
  struct Case {
    const char* name;
    int first_batch;       // inserted, then one extraction
    int second_batch;      // inserted after that extraction
    std::vector<int> order;
  };
  const Case cases[] = {
      // 4: after extracting 1, the walk 4, 3, 2 links 4 under 3; the rebuild
      // reads slot 0 (node 2) before slot 1 (node 3).
      {"four", 4, 0, {1, 2, 3, 4}},
      // 5: one tree 2 { 3, 4 { 5 } }.
      {"five", 5, 0, {1, 2, 3, 4, 5}},
      // then 6 joins: extracting 2 puts its children right of 6, which stays
      // the minimum; the walk from 6 gives 3 { 6, 4 { 5 } }.
      {"five then one", 5, 1, {1, 2, 3, 6, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Item> n = make_items(std::vector<double>(c.first_batch + c.second_batch, 7.0));
    FibHeap heap;
    std::vector<int> order;
    for (int i = 1; i <= c.first_batch; ++i) heap.insert(&n[i]);
    order.push_back(id_of(heap.extract_min()));
    for (int i = 1; i <= c.second_batch; ++i) heap.insert(&n[c.first_batch + i]);
    std::vector<int> rest = drain(heap);
    order.insert(order.end(), rest.begin(), rest.end());
    EXPECT_EQ(order, c.order);
  }
}

TEST(FibHeap, ConsolidationMakesTheWalkedRootTheParentOnTies) {
  std::vector<Item> n = make_items({1, 1, 1});
  FibHeap heap;
  for (int i = 1; i <= 3; ++i) heap.insert(&n[i]);  // ring 1, 3, 2
  EXPECT_EQ(id_of(heap.extract_min()), 1);
  // The walk meets 3 first (it follows the minimum), then 2: 2 is the
  // parent, 3 its child.
  EXPECT_EQ(heap.m_min_root, &n[2]);
  EXPECT_EQ(n[3].m_parent, &n[2]);
  EXPECT_EQ(n[2].m_degree, 1);
  EXPECT_TRUE(distinct_root_degrees(check_heap(heap)));
}

TEST(FibHeap, ConsolidationBuildsTheExpectedTree) {
  NineNodeTree t;
  auto& n = t.n;
  EXPECT_EQ(t.heap.m_min_root, &n[2]);
  EXPECT_EQ(ring(t.heap.m_min_root), (std::vector<int>{2}));
  EXPECT_EQ(ring(n[2].m_children), (std::vector<int>{3, 6, 4}));
  EXPECT_EQ(ring(n[6].m_children), (std::vector<int>{7, 8}));
  EXPECT_EQ(ring(n[8].m_children), (std::vector<int>{9}));
  EXPECT_EQ(ring(n[4].m_children), (std::vector<int>{5}));
  EXPECT_EQ(n[2].m_degree, 3);
  HeapCensus census = check_heap(t.heap);
  EXPECT_EQ(census.trees, 1);
  EXPECT_EQ(drain(t.heap), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(FibHeap, ExtractionJoinsTheChildrenRightOfTheNewMinimum) {
  NineNodeTree t;
  auto& n = t.n;
  Item extra(10.0, 10);
  t.heap.insert(&extra);  // ring 2, 10
  EXPECT_EQ(id_of(t.heap.extract_min()), 2);
  // The children 3, 6, 4 join the ring beside 10; 3 becomes the minimum and
  // the walk from it ends with 3 { 10, 6 { .. }, 4 { 5 } }.
  EXPECT_EQ(t.heap.m_min_root, &n[3]);
  EXPECT_EQ(ring(n[3].m_children), (std::vector<int>{10, 6, 4}));
  EXPECT_TRUE(distinct_root_degrees(check_heap(t.heap)));
}

TEST(FibHeap, DecreaseKeyRefusesAGreaterKeyAndAcceptsAnEqualOne) {
  NineNodeTree t;
  auto& n = t.n;
  // node 9 (key 8) is a grandchild's child: 2 > 6 > 8 > 9.
  const Snapshot before = snapshot(n, t.heap);
  EXPECT_EQ(t.heap.decrease_key(&n[9], Item(8.5)), -1);
  EXPECT_EQ(n[9].key, 8.0);
  EXPECT_TRUE(snapshot(n, t.heap) == before);
  EXPECT_EQ(t.heap.decrease_key(&n[9], Item(8.0)), 0);
  EXPECT_EQ(n[9].key, 8.0);
  EXPECT_TRUE(snapshot(n, t.heap) == before);
  // Equal to its parent's key (7): still no cut.
  EXPECT_EQ(t.heap.decrease_key(&n[9], Item(7.0)), 0);
  EXPECT_EQ(n[9].key, 7.0);
  EXPECT_TRUE(snapshot(n, t.heap) == before);
  // Equal to the minimum's key: no cut either, and the minimum stays.
  EXPECT_EQ(t.heap.decrease_key(&n[3], Item(1.0)), 0);
  EXPECT_EQ(n[3].m_parent, &n[2]);
  EXPECT_EQ(t.heap.m_min_root, &n[2]);
  check_heap(t.heap);
}

TEST(FibHeap, CutsMarkParentsAndCascadeUpwards) {
  NineNodeTree t;
  auto& n = t.n;
  FibHeap& heap = t.heap;

  // 9 below its parent 8: cut to the roots, 8 marked on its first loss.
  EXPECT_EQ(heap.decrease_key(&n[9], Item(0.5)), 0);
  EXPECT_EQ(n[9].m_parent, nullptr);
  EXPECT_EQ(heap.m_min_root, &n[9]);
  EXPECT_EQ(n[8].m_mark, 1);
  EXPECT_EQ(n[6].m_mark, 0);
  EXPECT_EQ(heap.m_marked_count, 1);
  check_heap(heap);

  // 7 lowered: cut, 6 marked.
  EXPECT_EQ(heap.decrease_key(&n[7], Item(0.6)), 0);
  EXPECT_EQ(n[6].m_mark, 1);
  EXPECT_EQ(heap.m_marked_count, 2);
  check_heap(heap);

  // 8 (marked) lowered: it is cut and unmarked; its parent 6, marked, loses
  // a second child and is cut too; 6's parent 2 is a root and stays unmarked.
  EXPECT_EQ(heap.decrease_key(&n[8], Item(0.7)), 0);
  EXPECT_EQ(n[8].m_mark, 0);
  EXPECT_EQ(n[6].m_mark, 0);
  EXPECT_EQ(n[6].m_parent, nullptr);
  EXPECT_EQ(n[6].m_degree, 0);
  EXPECT_EQ(n[2].m_mark, 0);
  EXPECT_EQ(heap.m_marked_count, 0);
  EXPECT_EQ(heap.m_min_root, &n[9]);
  // Each cut root went right of the minimum (9) at the time.
  EXPECT_EQ(ring(heap.m_min_root), (std::vector<int>{9, 6, 8, 7, 2}));
  EXPECT_EQ(ring(n[2].m_children), (std::vector<int>{3, 4}));
  check_heap(heap);

  // The next extraction consolidates: 6 goes below 8; the rebuild takes
  // slot 0 (7), slot 1 (8), slot 2 (2).
  EXPECT_EQ(id_of(heap.extract_min()), 9);
  EXPECT_EQ(heap.m_min_root, &n[7]);
  EXPECT_EQ(ring(heap.m_min_root), (std::vector<int>{7, 2, 8}));
  EXPECT_EQ(n[6].m_parent, &n[8]);
  HeapCensus census = check_heap(heap);
  EXPECT_TRUE(distinct_root_degrees(census));
}

TEST(FibHeap, CascadeClimbsThroughSeveralMarkedAncestors) {
  // 33 distinct keys give one binomial tree of degree 5 (32 nodes) after
  // the first extraction; along its deepest path every inner node loses one
  // child first, then the deepest node is lowered.
  std::vector<double> keys;
  for (int i = 0; i < 33; ++i) keys.push_back(i);
  std::vector<Item> n = make_items(keys);
  FibHeap heap;
  for (int i = 1; i <= 33; ++i) heap.insert(&n[i]);
  heap.extract_min();
  ASSERT_EQ(check_heap(heap).trees, 1);

  // Walk down the child with the highest degree at each level: degrees
  // 5, 4, 3, 2, 1, 0.
  std::vector<FibHeapNode*> path{heap.m_min_root};
  while (FibHeapNode* first = path.back()->m_children) {
    FibHeapNode* best = first;
    for (FibHeapNode* c = first->m_right; c != first; c = c->m_right)
      if (c->m_degree > best->m_degree) best = c;
    path.push_back(best);
  }
  ASSERT_EQ(path.size(), 6u);
  path.pop_back();  // the lowered node will be the degree-1 one
  // Mark every non-root ancestor of it by cutting another child of each
  // (lowered below everything, so each cut goes to the roots).
  double low = -100;
  for (std::size_t level = 1; level + 1 < path.size(); ++level) {
    FibHeapNode* a = path[level];
    FibHeapNode* other = a->m_children == path[level + 1] ? a->m_children->m_right : a->m_children;
    ASSERT_NE(other, path[level + 1]);
    ASSERT_EQ(heap.decrease_key(other, Item(low++)), 0);
    ASSERT_EQ(other->m_parent, nullptr);
    ASSERT_EQ(a->m_mark, 1);
    check_heap(heap);
  }
  EXPECT_EQ(heap.m_marked_count, 3);
  // Cutting the deepest one cascades up to the root's child; the root is
  // never marked.
  ASSERT_EQ(heap.decrease_key(path.back(), Item(low++)), 0);
  for (std::size_t level = 1; level < path.size(); ++level) {
    EXPECT_EQ(path[level]->m_parent, nullptr) << "level " << level;
    EXPECT_EQ(path[level]->m_mark, 0) << "level " << level;
  }
  EXPECT_EQ(path[0]->m_mark, 0);
  EXPECT_EQ(heap.m_marked_count, 0);
  check_heap(heap);
}

TEST(FibHeap, ExtractionLeavesNoTwoRootsOfOneDegree) {
  std::vector<double> keys;
  for (int i = 0; i < 200; ++i) keys.push_back((i * 37) % 11);
  std::vector<Item> n = make_items(keys);
  FibHeap heap;
  for (int i = 1; i <= 200; ++i) heap.insert(&n[i]);
  double last = -1;
  while (heap.m_min_root) {
    Item* out = static_cast<Item*>(heap.extract_min());
    EXPECT_GE(out->key, last);
    last = out->key;
    expect_detached(out);
    EXPECT_TRUE(distinct_root_degrees(check_heap(heap)));
  }
}

TEST(FibHeap, EmptiedHeapIsRefilled) {
  std::vector<Item> n = make_items({4, 2, 9, 2});
  FibHeap heap;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    n[3].key = 9;  // lowered below everything below, once it is in a tree
    for (int i = 1; i <= 4; ++i) heap.insert(&n[i]);
    EXPECT_EQ(id_of(heap.extract_min()), 2);
    ASSERT_EQ(n[3].m_parent, &n[4]);
    ASSERT_EQ(heap.decrease_key(&n[3], Item(1.0)), 0);
    std::vector<int> rest = drain(heap);
    EXPECT_EQ(rest, (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(heap.m_min_root, nullptr);
    EXPECT_EQ(heap.m_node_count, 0);
    EXPECT_EQ(heap.m_tree_count, 0);
    EXPECT_EQ(heap.m_marked_count, 0);
    for (int i = 1; i <= 4; ++i) expect_detached(&n[i]);
  }
}

// A heap that reports its own destruction.
class WatchedHeap : public FibHeap {
 public:
  explicit WatchedHeap(bool* flag) : m_flag(flag) {}
  ~WatchedHeap() override { *m_flag = true; }
  bool* m_flag;
};

TEST(FibHeap, MergeSplicesTheOtherRingAndDeletesIt) {
  std::vector<Item> n = make_items({5, 6, 7, 5, 8, 9});
  FibHeap heap;
  for (int i = 1; i <= 3; ++i) heap.insert(&n[i]);  // ring 1, 3, 2
  bool deleted = false;
  auto* other = new WatchedHeap(&deleted);
  for (int i = 4; i <= 6; ++i) other->insert(&n[i]);  // ring 4, 6, 5
  heap.merge(other);
  EXPECT_TRUE(deleted);
  // A, B's old right .. B, A's old right ..; on equal keys A stays minimum.
  EXPECT_EQ(heap.m_min_root, &n[1]);
  EXPECT_EQ(ring(heap.m_min_root), (std::vector<int>{1, 6, 5, 4, 3, 2}));
  check_heap(heap);

  // The other heap's minimum wins when strictly less.
  Item low(1.0, 7);
  deleted = false;
  other = new WatchedHeap(&deleted);
  other->insert(&low);
  heap.merge(other);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(heap.m_min_root, &low);
  check_heap(heap);
  EXPECT_EQ(drain(heap), (std::vector<int>{7, 1, 4, 2, 3, 5, 6}));
}

TEST(FibHeap, MergeWithNothingChangesNothing) {
  std::vector<Item> n = make_items({1, 2});
  FibHeap heap;
  heap.insert(&n[1]);
  heap.insert(&n[2]);
  const Snapshot before = snapshot(n, heap);
  heap.merge(nullptr);
  bool deleted = false;
  WatchedHeap empty(&deleted);  // on the stack: deleting it would be fatal
  heap.merge(&empty);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(snapshot(n, heap) == before);
  EXPECT_EQ(empty.m_min_root, nullptr);
}

TEST(FibHeap, MergeIntoAnEmptyHeapTakesTheOtherOver) {
  std::vector<Item> n = make_items({3, 1, 2});
  FibHeap heap;
  bool deleted = false;
  auto* other = new WatchedHeap(&deleted);
  for (int i = 1; i <= 3; ++i) other->insert(&n[i]);
  heap.merge(other);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(heap.m_min_root, &n[2]);
  check_heap(heap);
  EXPECT_EQ(drain(heap), (std::vector<int>{2, 3, 1}));
}

TEST(FibHeap, RemoveTakesAnyNodeOut) {
  NineNodeTree t;
  auto& n = t.n;
  FibHeap& heap = t.heap;
  EXPECT_EQ(heap.remove(&n[8]), 0);  // an inner node with a child
  expect_detached(&n[8]);
  EXPECT_EQ(n[8].m_neg_infinity, 0);
  EXPECT_EQ(n[8].key, 7.0);  // the node keeps its key
  check_heap(heap);
  EXPECT_EQ(heap.remove(&n[2]), 0);  // the minimum
  check_heap(heap);
  EXPECT_EQ(heap.remove(&n[5]), 0);  // a leaf
  check_heap(heap);
  EXPECT_EQ(drain(heap), (std::vector<int>{3, 4, 6, 7, 9}));
  // A removed node can go back in.
  heap.insert(&n[8]);
  EXPECT_EQ(id_of(heap.extract_min()), 8);
}

TEST(FibHeap, OwningHeapDeletesItsNodes) {
  Item::destroyed = 0;
  {
    FibHeap heap;
    heap.m_owns_nodes = 1;
    std::vector<Item*> nodes;
    for (int i = 0; i < 20; ++i) {
      nodes.push_back(new Item(i % 4, i));
      heap.insert(nodes.back());
    }
    delete heap.extract_min();  // builds trees; the caller owns what it takes out
    EXPECT_EQ(Item::destroyed, 1);
    EXPECT_EQ(heap.remove(nodes[7]), 0);  // deleted by the heap
    EXPECT_EQ(Item::destroyed, 2);
    check_heap(heap);
  }
  EXPECT_EQ(Item::destroyed, 20);
}

TEST(FibHeap, HeapThatDoesNotOwnLeavesItsNodesAlone) {
  std::vector<Item> n = make_items({1, 2, 3, 4, 5});
  Item::destroyed = 0;
  Snapshot before;
  {
    FibHeap heap;
    for (int i = 1; i <= 5; ++i) heap.insert(&n[i]);
    heap.extract_min();
    before = snapshot(n, heap);
  }
  EXPECT_EQ(Item::destroyed, 0);
  Snapshot after = snapshot(n, FibHeap());
  before.links.pop_back();
  after.links.pop_back();
  EXPECT_EQ(before.links, after.links);  // still linked to each other
}

// ---------------------------------------------------------------------------
// Debug print.

std::string printed(const FibHeap& heap, FibHeapNode* tree = nullptr, FibHeapNode* parent = nullptr) {
  testing::internal::CaptureStdout();
  heap.print(tree, parent);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(FibHeap, PrintShowsRingsAndChildren) {
  {
    std::vector<Item> n = make_items({1, 2});
    FibHeap heap;
    heap.insert(&n[1]);
    heap.insert(&n[2]);
    EXPECT_EQ(printed(heap), "1 <-> 2 <-> \nm_children of 1: NONE\nm_children of 2: NONE\n\n\n\n");
  }
  {
    std::vector<Item> n = make_items({0, 1, 2});
    FibHeap heap;
    for (int i = 1; i <= 3; ++i) heap.insert(&n[i]);
    heap.extract_min();  // 2 { 3 }
    EXPECT_EQ(printed(heap), "2 <-> \nm_children of 2: 3 <-> \nm_children of 3: NONE\n\n\n\n");
  }
  {
    NineNodeTree t;
    EXPECT_EQ(printed(t.heap),
              "2 <-> \n"
              "m_children of 2: 3 <-> 6 <-> 4 <-> \n"
              "m_children of 3: NONE\n"
              "m_children of 6: 7 <-> 8 <-> \n"
              "m_children of 7: NONE\n"
              "m_children of 8: 9 <-> \n"
              "m_children of 9: NONE\n"
              "m_children of 4: 5 <-> \n"
              "m_children of 5: NONE\n"
              "\n\n\n");
  }
}

TEST(FibHeap, PrintReportsBrokenLinks) {
  Item a(0, 1), b(0, 2), c(0, 3), elsewhere(0, 9);
  FibHeap heap;
  a.m_left = nullptr;
  a.m_right = &b;
  b.m_left = &c;  // does not point back at a
  b.m_right = nullptr;
  EXPECT_EQ(printed(heap, &a, &elsewhere),
            "(m_left is NULL)1(m_parent is incorrect)(Error in m_left link m_left) ->"
            "2(m_parent is incorrect)(m_right is NULL)\n"
            "m_children of 1: NONE\n"
            "m_children of 2: NONE\n");
}

TEST(FibHeap, PrintOfAnEmptyHeapIsTheClosingLinesAlone) {
  FibHeap heap;
  EXPECT_EQ(printed(heap), "\n\n\n");
}

// ---------------------------------------------------------------------------
// Randomised run against an ordered reference.

TEST(FibHeap, RandomOperationsMatchAnOrderedReference) {
  constexpr int kPool = 600;
  constexpr int kSteps = 30000;
  std::mt19937 rng(12345);
  auto pick = [&rng](int bound) { return static_cast<int>(rng() % static_cast<unsigned>(bound)); };

  std::vector<Item> n;
  n.reserve(kPool);
  for (int i = 0; i < kPool; ++i) n.emplace_back(0.0, i);
  std::vector<int> in_heap;             // ids now in the heap
  std::vector<int> position(kPool, -1);  // index into in_heap
  std::multiset<double> reference;
  FibHeap heap;

  auto add = [&](int id) {
    position[id] = static_cast<int>(in_heap.size());
    in_heap.push_back(id);
  };
  auto drop = [&](int id) {
    int at = position[id];
    in_heap[at] = in_heap.back();
    position[in_heap[at]] = at;
    in_heap.pop_back();
    position[id] = -1;
  };

  int extractions = 0, decreases = 0, cuts_seen = 0, removals = 0, refusals = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    const int roll = pick(100);
    // The mix drifts between growing and shrinking phases so that the heap
    // is emptied and refilled now and then and also grows deep trees.
    const bool growing = (step / 3000) % 2 == 0;
    if ((roll < (growing ? 45 : 20)) && in_heap.size() < static_cast<std::size_t>(kPool)) {
      int id;
      do id = pick(kPool);
      while (position[id] >= 0);
      n[id].key = pick(50);
      heap.insert(&n[id]);
      add(id);
      reference.insert(n[id].key);
    } else if (roll < 70 || in_heap.empty()) {
      FibHeapNode* out = heap.extract_min();
      if (reference.empty()) {
        ASSERT_EQ(out, nullptr);
      } else {
        ASSERT_NE(out, nullptr);
        Item* item = static_cast<Item*>(out);
        ASSERT_EQ(item->key, *reference.begin());
        ASSERT_GE(position[item->id], 0);
        reference.erase(reference.begin());
        drop(item->id);
        expect_detached(item);
        ++extractions;
        EXPECT_TRUE(distinct_root_degrees(check_heap(heap)));
      }
    } else if (roll < 92) {
      Item& item = n[in_heap[pick(static_cast<int>(in_heap.size()))]];
      if (pick(10) == 0) {
        const Snapshot before = snapshot(n, heap);
        ASSERT_EQ(heap.decrease_key(&item, Item(item.key + 1 + pick(5))), -1);
        ASSERT_TRUE(snapshot(n, heap) == before);
        ++refusals;
      } else {
        const double key = item.key - pick(20);
        const bool was_child = item.m_parent != nullptr;
        reference.erase(reference.find(item.key));
        ASSERT_EQ(heap.decrease_key(&item, Item(key)), 0);
        reference.insert(key);
        ASSERT_EQ(item.key, key);
        if (was_child && item.m_parent == nullptr) ++cuts_seen;
        ++decreases;
      }
    } else {
      Item& item = n[in_heap[pick(static_cast<int>(in_heap.size()))]];
      const double key = item.key;
      reference.erase(reference.find(key));
      ASSERT_EQ(heap.remove(&item), 0);
      drop(item.id);
      expect_detached(&item);
      ASSERT_EQ(item.m_neg_infinity, 0);
      ASSERT_EQ(item.key, key);
      ++removals;
    }
    check_heap(heap);
    ASSERT_EQ(heap.m_node_count, static_cast<int>(reference.size()));
    if (HasFailure()) return;
  }
  // The run did exercise what it is meant to.
  EXPECT_GT(extractions, 5000);
  EXPECT_GT(decreases, 3000);
  EXPECT_GT(cuts_seen, 500);
  EXPECT_GT(removals, 1000);
  EXPECT_GT(refusals, 300);
}

}  // namespace
