#include <exception>

#include "app/application.h"
#include "util/log.h"
#include "util/run_end.h"

int main(int argc, char* argv[]) {
  try {
    Application application(argc, argv);
    application.run();
  } catch (const RunEnd& end) {
    // A run ended early (util/run_end.h): its line is written already, and
    // returning from here flushes the streams as exit() would.
    return end.status;
  } catch (const std::exception& error) {
    log_error("%s", error.what());
    return 1;
  }
  return 0;
}
