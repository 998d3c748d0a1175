#include "util/standard_streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "util/log.h"

namespace {

// The descriptors open at the start, in ascending order.
std::vector<int>& inherited_descriptors() {
  static std::vector<int> descriptors;
  return descriptors;
}

void note_inherited_descriptors() {
  std::vector<int>& found = inherited_descriptors();
  found.clear();
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(folder);
    while (const struct dirent* entry = ::readdir(folder)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd < 0 || fd > 0x7fffffff || fd == own) {
        continue;
      }
      found.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    return;
  }
  // No /proc: every descriptor below the process's limit is asked.
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 0; fd < limit; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) found.push_back(fd);
  }
}

}  // namespace

bool is_inherited_descriptor(int fd) {
  const std::vector<int>& found = inherited_descriptors();
  return std::binary_search(found.begin(), found.end(), fd);
}

bool is_handed_file(const struct stat& file) {
  for (const int fd : inherited_descriptors()) {
    struct stat handed;
    if (::fstat(fd, &handed) == 0 && handed.st_dev == file.st_dev && handed.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

void hold_standard_descriptors() {
  note_inherited_descriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now: the lowest free descriptor is fd.
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int finish_standard_output(int status) {
  std::cout.flush();
  const bool flush_failed = std::fflush(stdout) != 0;
  if (!flush_failed && std::ferror(stdout) == 0 && std::cout.good()) return status;
  log_error("Can not write the standard output!");
  return 1;
}
