#include "align/matching.h"
#include "align/pair_aligner.h"
#include "util/todo.h"
HeapNode::~HeapNode() {}
FibHeapNode& HeapNode::assign(const FibHeapNode&) { KIRV_TODO(); }
bool HeapNode::equal(const FibHeapNode&) const { KIRV_TODO(); }
bool HeapNode::less(const FibHeapNode&) const { KIRV_TODO(); }
void HeapNode::set_key(double) { KIRV_TODO(); }
double PairAligner::align_nonsequential(const double*, const double*, ResidueMap&, double) const { KIRV_TODO(); }
