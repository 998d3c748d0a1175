// Fibonacci heap of intrusive, polymorphic nodes.
#pragma once

#include <cstdint>

// Derived nodes add their key by overriding less() and assign(); the base ranks by the
// negative-infinity flag alone.
class FibHeapNode {
 public:
  FibHeapNode() = default;
  virtual ~FibHeapNode();
  virtual FibHeapNode& assign(const FibHeapNode& rhs);
  virtual bool equal(const FibHeapNode& rhs) const;
  virtual bool less(const FibHeapNode& rhs) const;
  virtual void print() const;

  // Links of the ring that holds either the roots or one node's children; m_children enters its
  // children's ring.
  FibHeapNode* m_left = nullptr;
  FibHeapNode* m_right = nullptr;
  FibHeapNode* m_parent = nullptr;
  FibHeapNode* m_children = nullptr;
  int16_t m_degree = 0;
  uint16_t m_mark = 0;
  uint16_t m_neg_infinity = 0;
};

class FibHeap {
 public:
  FibHeap();
  virtual ~FibHeap();
  FibHeap(const FibHeap&) = delete;
  FibHeap& operator=(const FibHeap&) = delete;

  void insert(FibHeapNode* node);
  // Takes over all of other's nodes and then deletes other, so other must come from new.
  void merge(FibHeap* other);
  FibHeapNode* extract_min();
  int decrease_key(FibHeapNode* node, const FibHeapNode& key);
  int remove(FibHeapNode* node);
  void print(FibHeapNode* tree = nullptr, FibHeapNode* parent = nullptr) const;

  FibHeapNode* m_min_root;
  int32_t m_node_count;
  int32_t m_tree_count;
  int32_t m_marked_count;
  // When nonzero, the destructor and remove() delete the nodes they take out.
  int32_t m_owns_nodes;

 private:
  void link(FibHeapNode* y, FibHeapNode* x);
  void add_to_root_list(FibHeapNode* x);
  void place_root(FibHeapNode* x);
  void cut(FibHeapNode* x, FibHeapNode* y);
  void cascading_cut(FibHeapNode* y);
  void consolidate();
};
