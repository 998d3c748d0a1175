#include "numeric/fib_heap.h"
#include <cstdio>
#include <cstdlib>
#define KIRV_TODO() (std::fprintf(stderr, "internal: %s is not built yet\n", __func__), std::abort())
FibHeapNode::~FibHeapNode() {}
FibHeapNode& FibHeapNode::assign(const FibHeapNode&) { KIRV_TODO(); }
bool FibHeapNode::equal(const FibHeapNode&) const { KIRV_TODO(); }
bool FibHeapNode::less(const FibHeapNode&) const { KIRV_TODO(); }
void FibHeapNode::print() const { KIRV_TODO(); }
FibHeap::FibHeap() { KIRV_TODO(); }
FibHeap::~FibHeap() {}
void FibHeap::insert(FibHeapNode*) { KIRV_TODO(); }
void FibHeap::merge(FibHeap*) { KIRV_TODO(); }
FibHeapNode* FibHeap::extract_min() { KIRV_TODO(); }
int FibHeap::decrease_key(FibHeapNode*, const FibHeapNode&) { KIRV_TODO(); }
int FibHeap::remove(FibHeapNode*) { KIRV_TODO(); }
void FibHeap::print(FibHeapNode*, FibHeapNode*) const { KIRV_TODO(); }
void FibHeap::link(FibHeapNode*, FibHeapNode*) { KIRV_TODO(); }
void FibHeap::add_to_root_list(FibHeapNode*) { KIRV_TODO(); }
void FibHeap::cut(FibHeapNode*, FibHeapNode*) { KIRV_TODO(); }
void FibHeap::cascading_cut(FibHeapNode*) { KIRV_TODO(); }
void FibHeap::consolidate() { KIRV_TODO(); }
