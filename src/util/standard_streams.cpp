#include "util/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "util/log.h"

void hold_standard_descriptors() {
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
