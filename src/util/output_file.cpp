#include "util/output_file.h"


#include "util/log.h"
#include "util/run_end.h"

FILE* open_output_file(const std::string& path) {
  FILE* stream = std::fopen(path.c_str(), "w");
  if (stream == nullptr) {
    log_error("Can not open the file: %s\n", path.c_str());
    end_run(1);
  }
  return stream;
}

void close_output_file(FILE* stream, const std::string& path) {
  const bool write_failed = std::ferror(stream) != 0;
  const bool close_failed = std::fclose(stream) != 0;
  if (write_failed || close_failed) {
    log_error("Can not write the file: %s\n", path.c_str());
    end_run(1);
  }
}
