/*
 * Reads a whole file into one string with plain read() calls, then cuts it into lines at each
 * newline; a read cut off by a signal is tried again.
 */
#include "util/system_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool read_system_lines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Kept here because the close may overwrite errno.
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (count == 0) break;
    text.append(block, static_cast<size_t>(count));
  }
  ::close(fd);
  size_t start = 0;
  // "a\n\nb\n" gives "a", "", "b": the middle empty line is kept, and a final newline adds no
  // empty last line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}
