#include "util/standard_streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "util/log.h"
#include "util/system_text.h"

namespace {

// The descriptors open at the start, in ascending order.
std::vector<int>& inherited_descriptors() {
  static std::vector<int> descriptors;
  return descriptors;
}

// Whether they were noted: a process that uses the program's code without
// its entry point (a fuzz target, a test) has no start of a run.
bool noted = false;

// Every descriptor below the process's limit is asked; one whose question
// fails for another reason than not being open is taken as open (it is
// one that the run was started with: the run has opened nothing yet).
void ask_every_descriptor(std::vector<int>& found) {
  found.clear();
  struct rlimit limit;
  rlim_t count = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    count = limit.rlim_cur;
  }
  const long most = ::sysconf(_SC_OPEN_MAX);
  if (most > 0 && static_cast<rlim_t>(most) > count) count = static_cast<rlim_t>(most);
  if (count > (rlim_t{1} << 20)) count = rlim_t{1} << 20;
  for (rlim_t fd = 0; fd < count; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1 || errno != EBADF) {
      found.push_back(static_cast<int>(fd));
    }
  }
}

void note_inherited_descriptors() {
  std::vector<int>& found = inherited_descriptors();
  found.clear();
  noted = true;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(folder);
    for (;;) {
      errno = 0;
      const struct dirent* entry = ::readdir(folder);
      if (entry == nullptr) break;
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd < 0 || fd > 0x7fffffff || fd == own) {
        continue;
      }
      found.push_back(static_cast<int>(fd));
    }
    const bool listed = errno == 0;
    ::closedir(folder);
    if (listed) {
      std::sort(found.begin(), found.end());
      return;
    }
    // The list broke off (an error of the system): it may lack some.
  }
  // No /proc, or no whole list from it.
  ask_every_descriptor(found);
}

// Whether the text of /proc/self/fdinfo/<fd> shows a flock lock held
// through that descriptor's open file ("lock:\t1: FLOCK  ADVISORY  WRITE
// ..."): it lists the locks of the open file that the descriptor is, and
// only those. False with known set to false where it cannot be read.
bool shows_flock(int fd, bool* known) {
  std::vector<std::string> lines;
  *known = read_system_lines("/proc/self/fdinfo/" + std::to_string(fd), &lines);
  for (const std::string& line : lines) {
    if (line.compare(0, 5, "lock:") == 0 && line.find(" FLOCK ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_inherited_descriptor(int fd) {
  if (!noted) return true;
  const std::vector<int>& found = inherited_descriptors();
  return std::binary_search(found.begin(), found.end(), fd);
}

HandedLock handed_lock_of(const struct stat& file) {
  for (const int fd : inherited_descriptors()) {
    struct stat handed;
    if (::fstat(fd, &handed) != 0) {
      // Closed since the start, by no one but the run: none of the
      // caller's.
      if (errno == EBADF) continue;
      return HandedLock::unknown;
    }
    if (handed.st_dev != file.st_dev || handed.st_ino != file.st_ino) continue;
    bool known = false;
    if (shows_flock(fd, &known)) return HandedLock::held;
    if (!known) return HandedLock::unknown;
  }
  return HandedLock::none;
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

namespace {

int end_standard_output(int status, bool close) {
  std::cout.flush();
  bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::cout.good();
  // Some file systems (a network one) report a lost write only at the
  // close. Nothing is written to standard output after it.
  if (close && std::fclose(stdout) != 0) written = false;
  if (written) return status;
  log_error("Can not write the standard output!");
  return 1;
}

}  // namespace

int finish_standard_output(int status) { return end_standard_output(status, false); }

int close_standard_output(int status) { return end_standard_output(status, true); }
