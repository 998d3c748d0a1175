#include "util/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "util/log.h"
#include "util/run_end.h"

namespace {

// Removes the regular file that a failed write left cut short: the file
// that path leads to (through any symbolic link), and only while it is
// still the file that was written.
void remove_broken_file(const std::string& path, const struct stat& written) {
  char* target = ::realpath(path.c_str(), nullptr);
  if (target == nullptr) return;
  struct stat info;
  if (::stat(target, &info) == 0 && info.st_dev == written.st_dev &&
      info.st_ino == written.st_ino) {
    ::unlink(target);
  }
  std::free(target);
}

}  // namespace

void refuse_unopened_file(const std::string& path) {
  log_error("Can not open the file: %s\n", path.c_str());
  end_run(1);
}

FILE* open_output_file(const std::string& path) {
  FILE* stream = std::fopen(path.c_str(), "w");
  if (stream == nullptr) refuse_unopened_file(path);
  return stream;
}

void close_output_file(FILE* stream, const std::string& path) {
  struct stat written;
  const bool regular = ::fstat(::fileno(stream), &written) == 0 && S_ISREG(written.st_mode);
  const bool write_failed = std::ferror(stream) != 0;
  const bool close_failed = std::fclose(stream) != 0;
  if (write_failed || close_failed) {
    if (regular) remove_broken_file(path, written);
    log_error("Can not write the file: %s\n", path.c_str());
    end_run(1);
  }
}
