#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "util/log.h"
#include "util/output_place.h"
#include "util/run_end.h"
#include "util/run_files.h"
#include "util/system_text.h"

namespace {

// Whether a new file took what it was given of the old one's identity.
enum class Identity {
  taken,
  // The system does not allow it (only root may give a file away), or
  // silently does not do it (a set-group-id bit of a group that is not the
  // user's own): the file is to be written where it is instead.
  not_allowed,
  // A call failed for another reason (errno): the write fails.
  failed,
};

// fchown refused: EPERM, only root may give a file away (a file system
// that keeps no owners, vfat, or NFS that squashes root, says the same);
// EINVAL, an owner or group that the user's namespace does not map (the
// 65534 of another user's file in a rootless container); EROFS; EACCES, as
// a network file system may answer.
bool owner_not_allowed(int error) {
  return error == EPERM || error == EINVAL || error == EROFS || error == EACCES;
}

// fchmod refused: EPERM, a file whose owner this user is not to the system
// (an owner that the user's namespace does not map), or a file system that
// keeps no such bits; EROFS; EACCES, as a network file system may answer.
bool mode_not_allowed(int error) { return error == EPERM || error == EROFS || error == EACCES; }

enum class Mapped { yes, no, unknown };

// Whether the user namespace of this process maps id, by its map
// (/proc/self/uid_map or gid_map: lines "first-inside first-outside
// count"). A user or group that it does not map is shown as the overflow
// id (65534), which tells nothing of who owns the file: two such owners
// look alike and need not be. A system without the map (a kernel without
// user namespaces) maps every id as it is; a map that cannot be read
// tells nothing.
Mapped mapping_of(const char* map, unsigned long id) {
  std::vector<std::string> lines;
  if (!read_system_lines(map, &lines)) return errno == ENOENT ? Mapped::yes : Mapped::unknown;
  for (const std::string& line : lines) {
    unsigned long first = 0;
    unsigned long outside = 0;
    unsigned long count = 0;
    if (std::sscanf(line.c_str(), "%lu %lu %lu", &first, &outside, &count) == 3 && id >= first &&
        id - first < count) {
      return Mapped::yes;
    }
  }
  return Mapped::no;
}

// Whether this user namespace maps both the owner and the group of file.
Mapped owner_mapping(const struct stat& file) {
  const Mapped user = mapping_of("/proc/self/uid_map", file.st_uid);
  const Mapped group = mapping_of("/proc/self/gid_map", file.st_gid);
  if (user == Mapped::unknown || group == Mapped::unknown) return Mapped::unknown;
  return user == Mapped::yes && group == Mapped::yes ? Mapped::yes : Mapped::no;
}

// Gives the new file the old one's owner and group, where they differ
// (only root may give a file away; a user may give it one of the user's
// own groups).
Identity take_owner_of(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return Identity::failed;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return Identity::taken;
  const uid_t owner = now.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
  const gid_t group = now.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
  if (::fchown(fd, owner, group) != 0) {
    return owner_not_allowed(errno) ? Identity::not_allowed : Identity::failed;
  }
  if (::fstat(fd, &now) != 0) return Identity::failed;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid ? Identity::taken
                                                              : Identity::not_allowed;
}

// Gives the new file the old one's owner, group and mode, the mode last: a
// change of owner clears the set-id bits, and so does a write by a user who
// may not keep them, so this comes after the file's last write.
Identity take_identity_of(int fd, const struct stat& old) {
  const Identity owner = take_owner_of(fd, old);
  if (owner != Identity::taken) return owner;
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    return mode_not_allowed(errno) ? Identity::not_allowed : Identity::failed;
  }
  struct stat now;
  if (::fstat(fd, &now) != 0) return Identity::failed;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
                 (now.st_mode & 07777) == (old.st_mode & 07777)
             ? Identity::taken
             : Identity::not_allowed;
}

// Gives a file written in place the mode it had before the write: the
// system clears its set-id bits when a user who may not keep them writes
// it. Where they cannot be given back (a file of another user, a group
// that is not the user's own), a warning names the file and the mode it
// now has.
void keep_mode(int fd, mode_t mode, const std::string& path) {
  const mode_t wanted = mode & 07777;
  struct stat now;
  const bool seen = ::fstat(fd, &now) == 0;
  if (seen && (now.st_mode & 07777) == wanted) return;
  // Changed, or not known: given back all the same.
  if (::fchmod(fd, wanted) == 0) {
    struct stat after;
    if (::fstat(fd, &after) != 0 || (after.st_mode & 07777) == wanted) return;
    now = after;
  } else if (!seen && ::fstat(fd, &now) != 0) {
    log_warning("Can not give the file %s back its mode %04o after the write!", path.c_str(),
                static_cast<unsigned>(wanted));
    return;
  } else if ((now.st_mode & 07777) == wanted) {
    return;
  }
  log_warning("Can not give the file %s back its mode %04o after the write: its mode is now %04o!",
              path.c_str(), static_cast<unsigned>(wanted),
              static_cast<unsigned>(now.st_mode & 07777));
}

// Syncs the file to the disk; false when the system reports that its data
// may not be there (a full disk found late, an error of the disk, a server
// that did not take it).
bool sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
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

// The whole content of a file, from its start; false with errno when it
// cannot be read (EBADF: a file opened for writing only).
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

// Opens the regular file that path shows, to be written where it is: for
// reading too where the file allows it, so that its old content can be
// written back when the new one cannot be written. Nothing but a regular
// file is opened (a FIFO or a device put under the name since the look is
// left alone, and nothing waits): ESTALE for one. O_NONBLOCK, which a
// regular file does not heed, keeps even the open by the path of a system
// without /proc from waiting for a FIFO's reader. -1 with errno when it
// cannot be opened for writing.
int open_for_rewriting(const std::string& path) {
  const auto regular = [](const struct stat& file) { return S_ISREG(file.st_mode); };
  const int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const int fd = open_shown_file(path, O_RDWR | flags, regular);
  if (fd >= 0 || errno != EACCES) return fd;
  return open_shown_file(path, O_WRONLY | flags, regular);
}

// Whether the run read the regular file described under another path than
// the one input that this output may be.
bool is_file_read(const struct stat& file, const std::string& path) {
  const RunFiles* run = RunFiles::current();
  return run != nullptr &&
         run->read_as(file.st_dev, file.st_ino, run->allowed_input(path)) != nullptr;
}

// Whether what the writer found at path is what the check before the work
// found there: the same kind (a regular file or none; or one device,
// FIFO or socket), and never a file that the run read. An output that the
// run did not check is compared with the files read alone.
bool is_as_checked(const std::string& path, const OutputPlace& place) {
  const RunFiles* run = RunFiles::current();
  if (run == nullptr) return true;
  const OutputKind now = place.kind();
  if (const OutputKind* seen = run->checked_kind(path)) {
    if (seen->special != now.special) return false;
    if (seen->special && (seen->device != now.device || seen->inode != now.inode)) return false;
  }
  const bool existing = place.way() != OutputWay::create && place.way() != OutputWay::refused;
  return !existing || !is_file_read(place.file(), path);
}

// Takes the lock of the file opened as fd, then gives the descriptor of the
// file that path names, locked. Where another run put another file under
// that name while this one waited for the lock (a run that replaces the
// file), that file is opened and locked instead, so that the result goes
// where the name leads and not into a file that no longer has a name. -1
// with errno, with the descriptors closed, where the path names no regular
// file that this run may write (ESTALE for what is no regular file, and
// for a file that the run read), or keeps moving. locked receives what the
// file is.
int lock_file_of_path(int fd, const std::string& path, struct stat* locked) {
  const auto look_path = [&](struct stat* now) { return ::stat(path.c_str(), now) == 0; };
  const int taken =
      take_shown_file([&] { return open_for_rewriting(path); }, look_path, true, fd, locked);
  if (taken < 0) return -1;
  if (is_file_read(*locked, path)) {
    ::close(taken);
    errno = ESTALE;
    return -1;
  }
  return taken;
}

}  // namespace

void refuse_unopened_file(const std::string& path) {
  log_error("Can not open the file: %s\n", path.c_str());
  end_run(1);
}

OutputFile::OutputFile(const std::string& path)
    : m_path(path), m_place(std::make_unique<OutputPlace>(path)) {
  // A name that another program changed during the work into another kind
  // of file, another device or FIFO, or a file that the run read, is
  // refused: nothing is written, and the file there is left as it is.
  if (m_place->way() != OutputWay::refused && !is_as_checked(path, *m_place)) {
    refuse_unopened_file(path);
  }
  switch (m_place->way()) {
    case OutputWay::refused:
      refuse_unopened_file(path);
    case OutputWay::stream:
      // Held in memory and written whole at the end, so that a writer that
      // gives up leaves nothing of its result in the stream.
      m_stream = ::open_memstream(&m_buffer, &m_buffer_size);
      if (m_stream == nullptr) refuse_unopened_file(path);
      return;
    case OutputWay::direct: {
      // Opened as it is, nothing made or emptied, and only where it is still
      // what the look found (another program may have put some other file
      // under the name since).
      const int fd = m_place->open_file(path, O_WRONLY | O_NOCTTY | O_CLOEXEC, false);
      if (fd < 0) refuse_unopened_file(path);
      m_stream = ::fdopen(fd, "w");
      if (m_stream == nullptr) {
        ::close(fd);
        refuse_unopened_file(path);
      }
      return;
    }
    case OutputWay::in_place:
      open_in_place();
      return;
    case OutputWay::replace: {
      // An owner or group that this user namespace does not map can be
      // neither given to a new file nor told from another: the file is
      // written where it is. Where the map cannot be read, neither way is
      // chosen.
      switch (owner_mapping(m_place->file())) {
        case Mapped::no:
          open_in_place();
          return;
        case Mapped::unknown:
          refuse_unopened_file(path);
        case Mapped::yes:
          break;
      }
      const int fd = m_place->make_new_file(0600, &m_made, &m_made_file);
      if (fd < 0) {
        if (!new_file_not_allowed(errno)) refuse_unopened_file(path);
        open_in_place();
        return;
      }
      // A new file that may not be the old one's owner's and of its group
      // would change who may read or write the result: the file is written
      // where it is instead. The mode follows once the file is written.
      const Identity owner = take_owner_of(fd, m_place->file());
      if (owner != Identity::taken) {
        ::close(fd);
        m_place->remove_new_file(m_made, m_made_file);
        m_made.clear();
        if (owner == Identity::failed) refuse_unopened_file(path);
        open_in_place();
        return;
      }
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
  m_in_place = open_for_rewriting(m_path);
  if (m_in_place < 0) refuse_unopened_file(m_path);
  m_stream = ::open_memstream(&m_buffer, &m_buffer_size);
  if (m_stream == nullptr) {
    give_up();
    refuse_unopened_file(m_path);
  }
}

bool OutputFile::rewrite_in_place(const char* data, size_t size) {
  // Held under the lock from here to the last close: another run's write
  // waits, and then finds this run's whole result as the old content.
  struct stat info;
  const int fd = lock_file_of_path(m_in_place, m_path, &info);
  m_in_place = -1;
  if (fd < 0) {
    m_changed = errno == ESTALE;
    return false;
  }
  std::string old;
  bool kept = false;
  if (info.st_size <= kMostKeptBytes) {
    kept = read_all(fd, &old);
    // A file this user may write but not read is written all the same;
    // an old content that could not be read for another reason leaves the
    // file as it is.
    if (!kept && errno != EBADF) {
      ::close(fd);
      return false;
    }
  }
  // Written over the old bytes and then cut to its length: the old content
  // never has to find room again on a disk that is full. The write counts
  // only once it is synced and its descriptor closed without an error (a
  // network file system reports a lost write at the close); a second
  // descriptor keeps the file, and its lock, for writing the old content
  // back then.
  const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  bool written = spare >= 0 && write_all_at_start(fd, data, size) &&
                 ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (written) keep_mode(fd, info.st_mode, m_path);
  written = written && sync_file(fd);
  if (::close(fd) != 0) written = false;
  if (!written && spare >= 0) {
    // The file may hold some of the new bytes: its old content goes back.
    bool restored = kept && write_all_at_start(spare, old.data(), old.size()) &&
                    ::ftruncate(spare, static_cast<off_t>(old.size())) == 0;
    keep_mode(spare, info.st_mode, m_path);
    restored = restored && sync_file(spare);
    if (::close(spare) != 0) restored = false;
    m_parts_of_both = !restored;
  } else if (spare >= 0) {
    ::close(spare);
  }
  return written;
}

// The new file's content, written where the old file is, and the new file
// removed: where the new file cannot take the old one's place after all.
bool OutputFile::write_new_file_in_place() {
  const int from = ::openat(m_place->folder_descriptor(), m_made.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string content;
  const bool read = from >= 0 && read_all(from, &content);
  if (from >= 0) ::close(from);
  m_place->remove_new_file(m_made, m_made_file);
  m_made.clear();
  if (!read) return false;
  m_in_place = open_for_rewriting(m_path);
  if (m_in_place < 0) {
    m_changed = errno == ESTALE;
    return false;
  }
  return rewrite_in_place(content.data(), content.size());
}

// The new file takes the output's name; where the system refuses that
// only now (a file bound onto this one that was not seen as a mount point),
// the new file's content is written over the old one where it is.
bool OutputFile::take_place_of_new_file() {
  switch (m_place->put_in_place(m_made)) {
    case OutputPlace::Placed::done:
      m_made.clear();
      return true;
    case OutputPlace::Placed::changed:
      m_changed = true;
      return false;
    case OutputPlace::Placed::failed:
      break;
  }
  if (m_place->way() != OutputWay::replace || !rename_not_allowed(errno)) return false;
  return write_new_file_in_place();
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
    // A new file is whole once it is written, synced and closed without an
    // error; only then does it take the name. One that replaces a file
    // takes the old one's owner, group and mode after its last write;
    // where it cannot, the old file is written where it is. The result
    // held for a file written in place is synced there.
    bool write_failed = std::ferror(m_stream) != 0 || std::fflush(m_stream) != 0;
    bool identity_taken = true;
    if (!write_failed && !m_made.empty()) {
      if (m_place->way() == OutputWay::replace) {
        const Identity identity = take_identity_of(::fileno(m_stream), m_place->file());
        identity_taken = identity == Identity::taken;
        write_failed = identity == Identity::failed;
      }
      if (identity_taken) write_failed = !sync_file(::fileno(m_stream));
    }
    const bool close_failed = std::fclose(m_stream) != 0;
    m_stream = nullptr;
    failed = write_failed || close_failed;
    if (!failed && m_in_place >= 0) {
      failed = !rewrite_in_place(m_buffer, m_buffer_size);
    } else if (!failed && !identity_taken) {
      failed = !write_new_file_in_place();
    } else if (!failed && !m_made.empty()) {
      failed = !take_place_of_new_file();
    }
  }
  if (failed) {
    give_up();
    // Nothing was written: the name shows another kind of file than the
    // one looked at, or a file that the run read.
    if (m_changed) refuse_unopened_file(m_path);
    if (m_parts_of_both) {
      log_error("Can not write the file: %s, nor write its old content back: it may hold parts "
                "of both!\n",
                m_path.c_str());
    } else {
      log_error("Can not write the file: %s\n", m_path.c_str());
    }
    end_run(1);
  }
  std::free(m_buffer);
  m_buffer = nullptr;
}
