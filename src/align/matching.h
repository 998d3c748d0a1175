// The node type of the matching's Fibonacci heaps.
#pragma once

#include <cstdint>

#include "numeric/fib_heap.h"

class HeapNode : public FibHeapNode {
 public:
  HeapNode() = default;
  ~HeapNode() override;
  FibHeapNode& assign(const FibHeapNode& rhs) override;
  bool equal(const FibHeapNode& rhs) const override;
  bool less(const FibHeapNode& rhs) const override;
  void set_key(double value);

  double m_key = 0.0;
  int32_t m_index;
};
