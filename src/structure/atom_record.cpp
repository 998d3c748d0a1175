#include "structure/atom_record.h"
#include "util/todo.h"
AtomRecord::AtomRecord() { KIRV_TODO(); }
