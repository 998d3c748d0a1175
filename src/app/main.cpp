#include <exception>

#include "app/application.h"
#include "util/log.h"
#include "util/run_end.h"
#include "util/standard_streams.h"

int main(int argc, char* argv[]) {
  hold_standard_descriptors();
  ignore_file_size_signal();
  int status = 0;
  try {
    Application application(argc, argv);
    application.run();
  } catch (const RunEnd& end) {
    // A run ended early (util/run_end.h): its line is written already.
    status = end.status;
  } catch (const std::exception& error) {
    log_error("%s", error.what());
    status = 1;
  }
  // A report that could not be written is no success, whatever came before.
  return close_standard_output(status);
}
