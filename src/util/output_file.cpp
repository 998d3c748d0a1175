#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/log.h"
#include "util/run_end.h"

namespace {

// The regular file that path leads to, symbolic links followed; empty when
// there is none.
std::string resolved_path(const std::string& path) {
  char* target = ::realpath(path.c_str(), nullptr);
  if (target == nullptr) return "";
  std::string text = target;
  std::free(target);
  return text;
}

// Makes the new file that is to replace target: ".<name>.XXXXXX" in the
// same folder (so that the replacement is one rename), the name cut short
// where a long one would not leave room for the rest. Returns its
// descriptor and its path, or -1.
int make_replacement(const std::string& target, std::string* made) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name.resize(200);
  const std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  const int fd = ::mkostemp(text.data(), O_CLOEXEC);
  if (fd >= 0) *made = text.data();
  return fd;
}

// Gives the new file the old one's owner and group, or its group alone (a
// user may give a file only to a group of their own); where neither is
// allowed it stays the file of the user running Kirv, as any file they make.
void take_owner_of(int fd, const struct stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// Removes the regular file that a failed write made under a new name: the
// file that path leads to (through any symbolic link), and only while it is
// still the file that was written.
void remove_created_file(const std::string& path, dev_t device, ino_t inode) {
  const std::string target = resolved_path(path);
  if (target.empty()) return;
  struct stat info;
  if (::stat(target.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode) {
    ::unlink(target.c_str());
  }
}

bool is_standard_stream_file(const struct stat& file) {
  for (const int fd : {1, 2}) {
    struct stat stream;
    if (::fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// The file that an output replaces: a regular one that is not the file of
// a standard stream.
bool is_replaced(const struct stat& file) {
  return S_ISREG(file.st_mode) && !is_standard_stream_file(file);
}

}  // namespace

bool replaces_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && is_replaced(info);
}

void refuse_unopened_file(const std::string& path) {
  log_error("Can not open the file: %s\n", path.c_str());
  end_run(1);
}

bool can_replace(const std::string& path) {
  const std::string target = resolved_path(path);
  if (target.empty()) return false;
  // In a folder with the sticky bit (/tmp), only the file's owner, the
  // folder's owner or root may rename over a file.
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  struct stat file_info;
  struct stat folder_info;
  if (::stat(target.c_str(), &file_info) != 0 || ::stat(folder.c_str(), &folder_info) != 0) {
    return false;
  }
  const uid_t user = ::geteuid();
  if ((folder_info.st_mode & S_ISVTX) != 0 && user != 0 && user != file_info.st_uid &&
      user != folder_info.st_uid) {
    return false;
  }
  std::string made;
  const int fd = make_replacement(target, &made);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(made.c_str());
  return true;
}

OutputFile::OutputFile(const std::string& path) : m_path(path) {
  struct stat old;
  const bool existed = ::stat(path.c_str(), &old) == 0;
  if (existed && is_replaced(old)) {
    m_target = resolved_path(path);
    const int fd = m_target.empty() ? -1 : make_replacement(m_target, &m_replacement);
    if (fd < 0) refuse_unopened_file(path);
    // The old file's owner and group where the system allows it, then its
    // permission bits, which a change of owner may clear.
    take_owner_of(fd, old);
    ::fchmod(fd, old.st_mode & 0777);
    m_stream = ::fdopen(fd, "w");
    if (m_stream == nullptr) {
      ::close(fd);
      give_up();
      refuse_unopened_file(path);
    }
    return;
  }
  // Only a file that this opening creates is removed when the write fails:
  // never the file that standard output goes to, nor a device.
  m_stream = std::fopen(path.c_str(), "w");
  if (m_stream == nullptr) refuse_unopened_file(path);
  struct stat written;
  if (!existed && ::fstat(::fileno(m_stream), &written) == 0 && S_ISREG(written.st_mode)) {
    m_created = true;
    m_device = written.st_dev;
    m_inode = written.st_ino;
  }
}

OutputFile::~OutputFile() { give_up(); }

void OutputFile::give_up() {
  if (m_stream != nullptr) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (!m_replacement.empty()) {
    ::unlink(m_replacement.c_str());
    m_replacement.clear();
  } else if (m_created) {
    remove_created_file(m_path, m_device, m_inode);
  }
  m_created = false;
}

void OutputFile::finish() {
  const bool write_failed = std::ferror(m_stream) != 0;
  const bool close_failed = std::fclose(m_stream) != 0;
  m_stream = nullptr;
  bool failed = write_failed || close_failed;
  if (!failed && !m_replacement.empty()) {
    failed = ::rename(m_replacement.c_str(), m_target.c_str()) != 0;
    if (!failed) m_replacement.clear();
  }
  if (failed) {
    give_up();
    log_error("Can not write the file: %s\n", m_path.c_str());
    end_run(1);
  }
  m_created = false;
}
