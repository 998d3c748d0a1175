#include <exception>

#include "app/application.h"
#include "util/log.h"

int main(int argc, char* argv[]) {
  try {
    Application application(argc, argv);
    application.run();
  } catch (const std::exception& error) {
    log_error("%s", error.what());
    return 1;
  }
  return 0;
}
