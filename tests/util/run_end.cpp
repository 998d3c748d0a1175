// The end of a run: an exception of the program's own type that carries the
// exit status past every handler of the standard family.
#include "util/run_end.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace {

// What a handler of the standard family, as the entry point and the fuzz
// targets have one, does with a run end thrown inside it: it must let it
// through untouched.
int status_through_standard_handler(int status) {
  try {
    try {
      end_run(status);
    } catch (const std::exception&) {
      return -100;
    }
  } catch (const RunEnd& end) {
    return end.status;
  }
  return -200;
}

TEST(RunEnd, CarriesItsStatusPastStandardHandlers) {
  for (int status : {0, 1, 2}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(status_through_standard_handler(status), status);
  }
}

TEST(RunEnd, ObjectsOnTheWayUpAreDestroyed) {
  int destroyed = 0;
  struct Guard {
    int* count;
    ~Guard() { ++*count; }
  };
  try {
    Guard outer{&destroyed};
    {
      Guard inner{&destroyed};
      end_run(1);
    }
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
