// Death tests of paths that end the run. Such a path throws RunEnd
// (util/run_end.h) and the entry point turns it into the process's exit
// status; ends_run_as_main does the same in a death test's child:
//
//   EXPECT_EXIT(kirv_test::ends_run_as_main([&] { file.read_pdb_file("/x"); }),
//               testing::ExitedWithCode(1), "^ERROR: Can not open the file: /x\n\n$");
//
// The child exits with the run end's status through exit(), which flushes
// the streams as the return from main does. A body that ends the process in
// some other way (a direct exit()) leaves with status 86 instead, and one
// that returns with status 87, so the test also sees that the path ended the
// run the one way it should.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "util/run_end.h"

namespace kirv_test {

namespace run_end_detail {
inline bool& ended_by_run_end() {
  static bool flag = false;
  return flag;
}
inline void refuse_other_exits() {
  if (ended_by_run_end()) return;
  std::fflush(nullptr);
  std::_Exit(86);
}
}  // namespace run_end_detail

template <class Body>
[[noreturn]] void ends_run_as_main(Body&& body) {
  std::atexit(run_end_detail::refuse_other_exits);
  try {
    body();
  } catch (const RunEnd& end) {
    run_end_detail::ended_by_run_end() = true;
    std::exit(end.status);
  }
  std::fflush(nullptr);
  std::_Exit(87);
}

}  // namespace kirv_test
