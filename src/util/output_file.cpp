#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "util/log.h"
#include "util/output_place.h"
#include "util/run_end.h"

namespace {

// Gives the new file the old one's owner and group, or its group alone (a
// user may give a file only to a group of their own); where neither is
// allowed it stays the file of the user running Kirv, as any file they make.
void take_owner_of(int fd, const struct stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// Whether a failed attempt to make a new file beside an existing one, or to
// give it the old one's name, means that no new file may take that place
// here (permissions, a read-only or bound file), so that the file is to be
// written where it is.
bool cannot_replace_here(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY ||
         error == EXDEV;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool write_all_at_start(int fd, const char* data, size_t size) {
  off_t at = 0;
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    at += written;
  }
  return true;
}

// The whole content of a file, from its start; false when it cannot be
// read (a file opened for writing only).
bool read_all(int fd, std::string* content) {
  content->clear();
  char block[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t count = ::pread(fd, block, sizeof block, at);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    content->append(block, static_cast<size_t>(count));
    at += count;
  }
}

// The largest old file that is held, to be written back when its new
// content cannot be written in its place.
constexpr off_t kMostKeptBytes = 64L * 1024 * 1024;

}  // namespace

void refuse_unopened_file(const std::string& path) {
  log_error("Can not open the file: %s\n", path.c_str());
  end_run(1);
}

OutputFile::OutputFile(const std::string& path)
    : m_path(path), m_place(std::make_unique<OutputPlace>(path)) {
  switch (m_place->way()) {
    case OutputWay::refused:
      refuse_unopened_file(path);
    case OutputWay::stream:
      // Held in memory and written whole at the end, so that a writer that
      // gives up leaves nothing of its result in the stream.
      m_stream = ::open_memstream(&m_buffer, &m_buffer_size);
      if (m_stream == nullptr) refuse_unopened_file(path);
      return;
    case OutputWay::direct:
      m_stream = std::fopen(path.c_str(), "w");
      if (m_stream == nullptr) refuse_unopened_file(path);
      return;
    case OutputWay::in_place:
      open_in_place();
      return;
    case OutputWay::replace: {
      const int fd = m_place->make_new_file(0600, &m_made, &m_made_file);
      if (fd < 0) {
        if (!cannot_replace_here(errno)) refuse_unopened_file(path);
        open_in_place();
        return;
      }
      // The old file's owner and group where the system allows it, then its
      // permission bits, which a change of owner may clear.
      const struct stat& old = m_place->file();
      take_owner_of(fd, old);
      ::fchmod(fd, old.st_mode & 0777);
      write_new_file(fd);
      return;
    }
    case OutputWay::create: {
      const int fd = m_place->make_new_file(0666, &m_made, &m_made_file);
      if (fd < 0) refuse_unopened_file(path);
      write_new_file(fd);
      return;
    }
  }
}

OutputFile::~OutputFile() { give_up(); }

void OutputFile::write_new_file(int fd) {
  m_stream = ::fdopen(fd, "w");
  if (m_stream == nullptr) {
    ::close(fd);
    give_up();
    refuse_unopened_file(m_path);
  }
}

void OutputFile::open_in_place() {
  // For reading too where the file allows it, so that its old content can
  // be written back when the new one cannot be written.
  int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open(m_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) refuse_unopened_file(m_path);
  m_in_place = fd;
  m_stream = ::open_memstream(&m_buffer, &m_buffer_size);
  if (m_stream == nullptr) {
    give_up();
    refuse_unopened_file(m_path);
  }
}

bool OutputFile::rewrite_in_place(const char* data, size_t size) {
  const int fd = m_in_place;
  m_in_place = -1;
  std::string old;
  bool kept = false;
  struct stat info;
  if (::fstat(fd, &info) == 0 && info.st_size <= kMostKeptBytes) {
    kept = read_all(fd, &old);
  }
  // Written over the old bytes and then cut to its length: the old content
  // never has to find room again on a disk that is full.
  bool written = write_all_at_start(fd, data, size) &&
                 ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (!written && kept && write_all_at_start(fd, old.data(), old.size())) {
    ::ftruncate(fd, static_cast<off_t>(old.size()));
  }
  if (::close(fd) != 0) written = false;
  return written;
}

// The new file takes the output's name; where the system refuses that
// only now (a file bound onto this one that was not seen as a mount point),
// the new file's content is written over the old one where it is.
bool OutputFile::take_place_of_new_file() {
  if (m_place->put_in_place(m_made)) {
    m_made.clear();
    return true;
  }
  if (m_place->way() != OutputWay::replace || !cannot_replace_here(errno)) return false;
  const int from = ::openat(m_place->folder_descriptor(), m_made.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string content;
  const bool read = from >= 0 && read_all(from, &content);
  if (from >= 0) ::close(from);
  m_place->remove_new_file(m_made, m_made_file);
  m_made.clear();
  if (!read) return false;
  m_in_place = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_in_place < 0) m_in_place = ::open(m_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (m_in_place < 0) return false;
  return rewrite_in_place(content.data(), content.size());
}

// Everything printed so far reaches the stream first; then the result.
bool OutputFile::write_to_stream() {
  const bool held = std::ferror(m_stream) == 0;
  const bool closed = std::fclose(m_stream) == 0;
  m_stream = nullptr;
  bool written = held && closed;
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  if (written) written = write_all(m_place->stream_descriptor(), m_buffer, m_buffer_size);
  std::free(m_buffer);
  m_buffer = nullptr;
  return written;
}

void OutputFile::give_up() {
  if (m_stream != nullptr) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  std::free(m_buffer);
  m_buffer = nullptr;
  // A file written in place is touched only once its result is whole.
  if (m_in_place >= 0) {
    ::close(m_in_place);
    m_in_place = -1;
  }
  if (!m_made.empty()) {
    m_place->remove_new_file(m_made, m_made_file);
    m_made.clear();
  }
}

void OutputFile::finish() {
  bool failed;
  if (m_place->way() == OutputWay::stream) {
    failed = !write_to_stream();
  } else {
    const bool write_failed = std::ferror(m_stream) != 0;
    const bool close_failed = std::fclose(m_stream) != 0;
    m_stream = nullptr;
    failed = write_failed || close_failed;
    if (!failed && m_in_place >= 0) {
      failed = !rewrite_in_place(m_buffer, m_buffer_size);
    } else if (!failed && !m_made.empty()) {
      failed = !take_place_of_new_file();
    }
  }
  if (failed) {
    give_up();
    log_error("Can not write the file: %s\n", m_path.c_str());
    end_run(1);
  }
  std::free(m_buffer);
  m_buffer = nullptr;
}
