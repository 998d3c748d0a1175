#include "util/output_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "util/log.h"
#include "util/standard_streams.h"

namespace {

// Closes fd and leaves errno as the failure before it set it.
void close_keeping_errno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// A link may lead to another at most this many times, as the system's own
// lookup allows.
constexpr int kMostLinks = 40;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor is open for writing: 1 where it is, 0 where it is
// open for reading only (or for no reading at all, O_PATH), and -1 where the
// system does not tell.
int open_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1) return -1;
  return (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY ? 1 : 0;
}

// The descriptor of standard output or standard error (1 first) that is
// open for writing on the file described; -1 where neither is, and -2 where
// the system does not tell of one of them.
int stream_of(const struct stat& file) {
  for (const int fd : {1, 2}) {
    const int writing = open_for_writing(fd);
    if (writing < 0) return -2;
    if (writing == 0) continue;
    struct stat stream;
    if (::fstat(fd, &stream) != 0) return -2;
    if (same_file(stream, file)) return fd;
  }
  return -1;
}

// The number that name gives when folder is this process's own folder of
// descriptors (/proc/self/fd, which /dev/fd leads to, or
// /proc/thread-self/fd) and name is a descriptor's number in it; else -1,
// and -2 where the system does not tell.
int descriptor_named(int folder, const std::string& name) {
  if (name.empty() || name.size() > 9) return -1;
  int fd = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  struct stat info;
  if (::fstat(folder, &info) != 0) return -2;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat folder_of_descriptors;
    if (::stat(own, &folder_of_descriptors) != 0) {
      if (errno == ENOENT) continue;
      return -2;
    }
    if (same_file(info, folder_of_descriptors)) return fd;
  }
  return -1;
}

// The folder part of a path as it is to be shown, "." for none.
std::string folder_text_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The text a symbolic link holds, or false with errno.
bool read_link(int folder, const std::string& name, std::string* target) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < text.size()) {
      target->assign(text.data(), static_cast<size_t>(length));
      return true;
    }
    text.resize(text.size() * 2);
  }
}

// Whether a failed statx says only that the system has no such call (an
// old kernel, or one whose filter refuses it).
bool statx_unknown(int error) {
  return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EPERM;
}

// Whether the entry name of folder is the root of a mount of its own (a
// file bound onto another with mount --bind, as a container's volume is):
// 1 where it is, 0 where it is not, -1 where the look failed.
int is_mount_root(int folder, const std::string& name, const struct stat& entry,
                  const struct stat& folder_info) {
  struct statx file;
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &file) ==
      0) {
    if ((file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
      return (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 ? 1 : 0;
    }
    if ((file.stx_mask & STATX_MNT_ID) != 0) {
      struct statx parent;
      if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &parent) == 0) {
        if ((parent.stx_mask & STATX_MNT_ID) != 0) return file.stx_mnt_id != parent.stx_mnt_id;
      } else if (!statx_unknown(errno)) {
        return -1;
      }
    }
  } else if (!statx_unknown(errno)) {
    return -1;
  }
  // A system that tells neither: a file of another device than its folder.
  return entry.st_dev != folder_info.st_dev ? 1 : 0;
}

// Six characters for a new file's name, from the system's random source
// or, where it gives none, from the clock and the process.
void random_suffix(char (&text)[7]) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(::getpid()) << 16) ^
                        static_cast<unsigned long>(now.tv_sec);
    for (unsigned char& byte : bytes) {
      mix = mix * 6364136223846793005UL + 1442695040888963407UL;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  for (int i = 0; i < 6; ++i) text[i] = kLetters[bytes[i] % 62];
  text[6] = '\0';
}

// Opens the file that shown (O_PATH) holds with flags, through
// /proc/self/fd; where the system has no /proc, by the path, and then only
// where that is the same file (else ESTALE).
int open_through(int shown, const std::string& path, int flags, const struct stat& file) {
  const std::string through = "/proc/self/fd/" + std::to_string(shown);
  int fd = ::open(through.c_str(), flags);
  const bool by_path = fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0;
  if (by_path) fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat opened;
  if (::fstat(fd, &opened) != 0) {
    close_keeping_errno(fd);
    return -1;
  }
  if (!same_file(opened, file)) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

}  // namespace

// The look goes on by such an answer; after any other failure an output is
// refused rather than written some other way.
bool is_answer_of_path(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP ||
         error == ENAMETOOLONG;
}

int descriptor_named_by(const std::string& path) {
  OutputPlace place;
  if (!place.find_entry(path)) return -2;
  return place.m_named_fd;
}

// openat(O_CREAT | O_EXCL) in a folder: EACCES, a folder this user may not
// write; EPERM, one that takes no new file (an attribute, a file system
// that refuses it); EROFS; EOVERFLOW, a user whose own identity the file
// system cannot keep (a user namespace that maps it to no user there).
bool new_file_not_allowed(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EOVERFLOW;
}

// renameat over an existing file: EACCES, a folder this user may not
// write; EPERM, a folder with the sticky bit, or a file with an attribute
// that keeps it; EROFS; EBUSY, a file that is a mount point; EXDEV, a file
// bound onto this one from another file system.
bool rename_not_allowed(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY ||
         error == EXDEV;
}

FileLock lock_exclusively(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks, or a file that takes none.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return FileLock::without;
    if (errno != EWOULDBLOCK) return FileLock::failed;
    struct stat file;
    if (::fstat(fd, &file) != 0) return FileLock::failed;
    switch (handed_lock_of(file)) {
      case HandedLock::held:
        return FileLock::without;
      case HandedLock::unknown:
        errno = EIO;
        return FileLock::failed;
      case HandedLock::none:
        break;
    }
    // Held by another: waited for.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return FileLock::failed;
    }
    return FileLock::taken;
  }
  return FileLock::taken;
}

int open_shown_file(const std::string& path, int flags,
                    const std::function<bool(const struct stat&)>& accept) {
  const int shown = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (shown < 0) return -1;
  struct stat file;
  if (::fstat(shown, &file) != 0) {
    close_keeping_errno(shown);
    return -1;
  }
  if (!accept(file)) {
    ::close(shown);
    errno = ESTALE;
    return -1;
  }
  const int fd = open_through(shown, path, flags, file);
  close_keeping_errno(shown);
  return fd;
}

int take_shown_file(const std::function<int()>& open_shown,
                    const std::function<bool(struct stat*)>& look_shown, bool lock, int first,
                    struct stat* file) {
  int fd = first;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (fd < 0) fd = open_shown();
    if (fd == kLookAgain) {
      fd = -1;
      continue;
    }
    if (fd < 0) return -1;
    if (::fstat(fd, file) != 0) {
      close_keeping_errno(fd);
      return -1;
    }
    // Opened and looked at in one go: what was opened is what the name
    // showed.
    if (!lock) return fd;
    if (lock_exclusively(fd) == FileLock::failed) {
      close_keeping_errno(fd);
      return -1;
    }
    struct stat now;
    if (look_shown(&now)) {
      if (same_file(now, *file)) return fd;
    } else if (errno != ENOENT) {
      close_keeping_errno(fd);
      return -1;
    }
    // The name moved while this run waited for the lock.
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) ::close(fd);
  errno = ESTALE;
  return -1;
}

OutputPlace::OutputPlace(const std::string& path) {
  if (path.empty()) return;
  // The path is looked at twice, through the system's own lookup and a step
  // at a time; another program may replace or make the file in between
  // (another run on the same output), so the two are taken again until they
  // agree. A path whose looks never agree is refused: what it names is not
  // known.
  for (int attempt = 0; attempt < 8; ++attempt) {
    forget();
    switch (look(path)) {
      case Look::decided:
        return;
      case Look::failed:
        forget();
        return;
      case Look::again:
        break;
    }
  }
  forget();
}

void OutputPlace::forget() {
  if (m_folder >= 0) ::close(m_folder);
  if (m_file_fd >= 0) ::close(m_file_fd);
  m_folder = -1;
  m_file_fd = -1;
  m_entry_exists = false;
  m_stream_fd = -1;
  m_way = OutputWay::refused;
}

OutputPlace::Look OutputPlace::look(const std::string& path) {
  // A descriptor that the run was handed (the shell's 3>>log), named as
  // /dev/fd/3 or /proc/self/fd/3: written through, as standard output is.
  m_named_fd = -1;
  if (!find_entry(path)) return Look::failed;
  // A descriptor that was not open when the run started is none that the
  // caller handed over: at that number the run holds a stand-in of its own
  // for a standard stream that was closed (>&-), or a file it opened
  // itself. Nothing written there would reach the caller.
  if (m_named_fd >= 0 && !is_inherited_descriptor(m_named_fd)) return Look::decided;
  if (m_named_fd >= 0) {
    const int writing = open_for_writing(m_named_fd);
    if (writing < 0) return Look::failed;
    if (writing > 0) {
      if (::fstat(m_named_fd, &m_file) != 0) return Look::failed;
      m_stream_fd = m_named_fd;
      m_way = OutputWay::stream;
      return Look::decided;
    }
    // Open for reading only: the file it reads is the output.
  }
  // What the path leads to is held open (O_PATH: neither read nor written,
  // and no FIFO waits) from here on, so that its identity stays its own
  // while the run compares it with its other files.
  m_file_fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  struct stat file;
  if (m_file_fd >= 0) {
    if (::fstat(m_file_fd, &file) != 0) return Look::failed;
    if (S_ISDIR(file.st_mode)) return Look::decided;
    m_file = file;
    m_stream_fd = stream_of(file);
    if (m_stream_fd == -2) return Look::failed;
    if (m_stream_fd >= 0) {
      m_way = OutputWay::stream;
      return Look::decided;
    }
    if (!S_ISREG(file.st_mode)) {
      m_way = OutputWay::direct;
      return Look::decided;
    }
    // A regular file: replaced where a new file in its folder can take its
    // place, and written where it is otherwise.
    m_way = OutputWay::in_place;
    if (m_folder < 0 || !m_entry_exists || !same_file(m_entry, file)) {
      // A file that no folder holds (a deleted file that a descriptor
      // holds, reached through /proc/self/fd/N, whose link tells the name
      // it had): only the system's own lookup reaches it, and no new file
      // can take its place. Any other disagreement is a file that was
      // replaced or made between the two looks.
      return file.st_nlink == 0 ? Look::decided : Look::again;
    }
    const int mount_root = is_mount_root(m_folder, m_name, m_entry, m_folder_info);
    if (mount_root < 0) return Look::failed;
    if (mount_root > 0) return Look::decided;
    // In a folder with the sticky bit (/tmp) only the file's owner, the
    // folder's owner or root may rename over a file.
    const uid_t user = ::geteuid();
    if ((m_folder_info.st_mode & S_ISVTX) != 0 && user != 0 && user != file.st_uid &&
        user != m_folder_info.st_uid) {
      return Look::decided;
    }
    // A folder this user may not write is found when the new file cannot
    // be made there: the writer then writes the file where it is.
    m_way = OutputWay::replace;
    return Look::decided;
  }
  if (errno != ENOENT) {
    // Nothing that can be written (a folder that this user may not enter,
    // a loop of links) or a look that failed.
    return is_answer_of_path(errno) ? Look::decided : Look::failed;
  }
  // No file yet (or a link to a file that does not exist yet): the name in
  // the folder where it is to be.
  if (m_folder < 0) return Look::decided;
  if (m_entry_exists) return Look::again;
  m_way = OutputWay::create;
  return Look::decided;
}

OutputKind OutputPlace::kind() const {
  OutputKind kind;
  const bool existing = m_way == OutputWay::stream || m_way == OutputWay::direct;
  if (existing && !S_ISREG(m_file.st_mode)) {
    kind.special = true;
    kind.device = m_file.st_dev;
    kind.inode = m_file.st_ino;
  }
  return kind;
}

OutputPlace::~OutputPlace() { forget(); }

bool OutputPlace::find_entry(const std::string& path) {
  std::string text = path;
  int base = AT_FDCWD;
  // The folder as it is shown: the path's own, then, through each link,
  // that of the link's text, read from the folder before.
  std::string shown;
  for (int step = 0; step <= kMostLinks; ++step) {
    const size_t slash = text.rfind('/');
    const std::string folder_path = folder_text_of(text);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") break;
    if (step == 0 || text[0] == '/' || shown == ".") {
      shown = folder_path;
    } else if (folder_path != ".") {
      shown += "/" + folder_path;
    }
    const int folder = ::openat(base, folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int open_error = errno;
    if (base != AT_FDCWD) ::close(base);
    base = AT_FDCWD;
    // The path leads nowhere: what the system's own lookup finds decides.
    if (folder < 0) return is_answer_of_path(open_error);
    m_folder_text = shown;
    if (m_named_fd < 0) {
      const int named = descriptor_named(folder, name);
      if (named == -2) {
        ::close(folder);
        return false;
      }
      m_named_fd = named;
    }
    struct stat entry;
    const bool seen = ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!seen && errno != ENOENT) {
      close_keeping_errno(folder);
      return is_answer_of_path(errno);
    }
    if (!seen || !S_ISLNK(entry.st_mode)) {
      // The entry, or the name where no entry is yet.
      if (::fstat(folder, &m_folder_info) != 0) {
        ::close(folder);
        return false;
      }
      m_folder = folder;
      m_name = name;
      m_entry_exists = seen;
      if (seen) m_entry = entry;
      return true;
    }
    // A link: its text is read from the folder it lies in.
    if (!read_link(folder, name, &text)) {
      // Gone or changed since it was seen (the look is taken again), or a
      // look that failed.
      close_keeping_errno(folder);
      return errno == ENOENT || errno == EINVAL;
    }
    if (text.empty()) {
      ::close(folder);
      return true;
    }
    base = folder;
  }
  if (base != AT_FDCWD) ::close(base);
  return true;
}

int OutputPlace::open_file(const std::string& path, int flags, bool held) const {
  if (m_file_fd < 0) {
    errno = ENOENT;
    return -1;
  }
  const auto looked_at = [&](const struct stat& now) { return same_file(now, m_file); };
  if (!held) return open_shown_file(path, flags, looked_at);
  return open_through(m_file_fd, path, flags, m_file);
}

int OutputPlace::make_new_file(mode_t mode, std::string* made, struct stat* made_file) const {
  if (m_folder < 0) {
    errno = ENOENT;
    return -1;
  }
  // ".<name>.XXXXXX", the name cut short where a long one would not leave
  // room for the rest within the longest name a folder holds.
  std::string stem = m_name;
  if (stem.size() > 200) stem.resize(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[7];
    random_suffix(suffix);
    const std::string name = "." + stem + "." + suffix;
    const int fd = ::openat(m_folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (::fstat(fd, made_file) != 0) {
        const int error = errno;
        ::close(fd);
        if (::unlinkat(m_folder, name.c_str(), 0) != 0 && errno != ENOENT) warn_left(name);
        errno = error;
        return -1;
      }
      *made = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void OutputPlace::remove_new_file(const std::string& made, const struct stat& made_file) const {
  // Only a file known to be gone from that name goes unnamed: one that the
  // name no longer shows, or another file that has taken the name since.
  struct stat now;
  if (::fstatat(m_folder, made.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) warn_left(made);
    return;
  }
  if (!same_file(now, made_file)) return;
  if (::unlinkat(m_folder, made.c_str(), 0) != 0 && errno != ENOENT) warn_left(made);
}

std::string OutputPlace::shown_path(const std::string& name) const {
  if (m_folder_text == ".") return name;
  if (m_folder_text == "/") return "/" + name;
  return m_folder_text + "/" + name;
}

void OutputPlace::warn_left(const std::string& made) const {
  const int error = errno;
  log_warning("Can not remove the file %s that this run made: %s!", shown_path(made).c_str(),
              std::strerror(error));
  errno = error;
}

int OutputPlace::lock_named_file() const {
  bool none = false;
  bool other_kind = false;
  // For reading where the file allows it, else for writing: neither
  // changes the file, and neither waits (O_NONBLOCK).
  const auto open_entry = [&]() -> int {
    struct stat entry;
    if (::fstatat(m_folder, m_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      // No file there now: nothing to lock.
      none = errno == ENOENT;
      return -1;
    }
    if (!S_ISREG(entry.st_mode)) {
      other_kind = true;
      return -1;
    }
    int fd = ::openat(m_folder, m_name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      fd = ::openat(m_folder, m_name.c_str(),
                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd >= 0) return fd;
    // Gone or replaced since the look: looked at again. A file this user
    // may neither read nor write is renamed over without its lock.
    if (errno == ENOENT || errno == ELOOP) return kLookAgain;
    none = errno == EACCES;
    return -1;
  };
  const auto look_entry = [&](struct stat* now) {
    return ::fstatat(m_folder, m_name.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0;
  };
  struct stat file;
  const int fd = take_shown_file(open_entry, look_entry, true, -1, &file);
  if (fd >= 0) return fd;
  if (other_kind) return -3;
  return none ? -1 : -2;
}

OutputPlace::Placed OutputPlace::put_in_place(const std::string& made) const {
  const int held = lock_named_file();
  if (held == -3) return Placed::changed;
  if (held == -2) {
    // The file the name shows could not be looked at or locked: nothing is
    // renamed over it.
    if (rename_not_allowed(errno)) errno = EIO;
    return Placed::failed;
  }
  const bool moved = ::renameat(m_folder, made.c_str(), m_folder, m_name.c_str()) == 0;
  const int error = errno;
  if (held >= 0) ::close(held);
  errno = error;
  return moved ? Placed::done : Placed::failed;
}
