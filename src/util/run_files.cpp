#include "util/run_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

RunFiles* g_current = nullptr;

// Descriptors above the standard three: a held file never takes the place
// of one that the run may find closed.
constexpr int kLowestHeld = 3;

}  // namespace

RunFiles::RunFiles() : m_before(g_current) {
  // A quarter of the limit is held at most: the run's own opens (outputs,
  // their folders and new files, the configuration) keep the rest.
  struct rlimit limit;
  rlim_t most = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    most = limit.rlim_cur;
  }
  m_most_held = static_cast<size_t>(most / 4);
  g_current = this;
}

RunFiles::~RunFiles() {
  for (const FileRead& file : m_read) {
    if (file.held >= 0) ::close(file.held);
  }
  for (const CheckedOutput& output : m_outputs) {
    if (output.held >= 0) ::close(output.held);
  }
  g_current = m_before;
}

RunFiles* RunFiles::current() { return g_current; }

void RunFiles::note_read(const std::string& path, int fd, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return;
  for (FileRead& file : m_read) {
    if (file.device != info.st_dev || file.inode != info.st_ino) continue;
    for (const std::string& known : file.paths) {
      if (known == path) return;
    }
    file.paths.push_back(path);
    return;
  }
  int held = -1;
  if (m_held < m_most_held) {
    held = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestHeld);
    if (held >= 0) ++m_held;
  }
  m_read.push_back({info.st_dev, info.st_ino, {path}, held});
}

const std::string* RunFiles::read_as(dev_t device, ino_t inode, const std::string& allowed) const {
  for (const FileRead& read : m_read) {
    if (read.device != device || read.inode != inode) continue;
    for (const std::string& path : read.paths) {
      if (allowed.empty() || path != allowed) return &path;
    }
  }
  return nullptr;
}

void RunFiles::note_output(const std::string& path, const OutputKind& kind, int held,
                           const std::string& allowed) {
  const int own = kind.special && held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, kLowestHeld) : -1;
  for (CheckedOutput& output : m_outputs) {
    if (output.path != path) continue;
    // Checked again: what the last check found holds.
    if (output.held >= 0) ::close(output.held);
    output = {path, kind, allowed, own};
    return;
  }
  m_outputs.push_back({path, kind, allowed, own});
}

const OutputKind* RunFiles::checked_kind(const std::string& path) const {
  for (const CheckedOutput& output : m_outputs) {
    if (output.path == path) return &output.kind;
  }
  return nullptr;
}

std::string RunFiles::allowed_input(const std::string& path) const {
  for (const CheckedOutput& output : m_outputs) {
    if (output.path == path) return output.allowed;
  }
  return "";
}
