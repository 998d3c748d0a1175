// Where an output file's bytes go: what its path names when the run looks,
// decided once for the check before the work and once more for the writer.
//
// The path is followed a step at a time, each symbolic link from the folder
// it lies in (openat), so that neither a long path nor a working folder
// whose own path is longer than PATH_MAX keeps a file from being replaced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "util/run_files.h"

enum class OutputWay {
  // The file, pipe or terminal that standard output or standard error goes
  // to (/dev/stdout, /dev/fd/2, or the file's own name), or a descriptor
  // that the run was handed and that is named by its number (/dev/fd/3,
  // /proc/self/fd/3 of a shell's 3>>log): written through that descriptor,
  // after what the log has printed, never opened again.
  stream,
  // A device, a FIFO or a socket: opened and written as it is.
  direct,
  // An existing regular file: a new file in its folder takes its place once
  // it is whole. Where the folder refuses the new file (a folder this user
  // may not write) or its taking the place, the writer writes the file where
  // it is, as below.
  replace,
  // An existing regular file that no new file can take the place of (a
  // mount point of its own, a file of another user in a folder with the
  // sticky bit, a deleted file that a descriptor holds, reached through
  // /proc/self/fd/N): emptied and written where it is.
  in_place,
  // No file yet: a new file in the folder takes the name once it is whole.
  create,
  // Nothing can be written there: a folder, a folder that does not exist, a
  // name that is too long, a loop of links, a descriptor named by its number
  // that was not open when the run started (/dev/stdout of a run started
  // with standard output closed, /dev/fd/5). And any path whose look failed
  // for a reason of the system (an error of the disk), or whose looks kept
  // disagreeing: what it names is not known, so no way of writing it is
  // chosen.
  refused,
};

// Whether a failed call of a look at a path (openat of a folder on the
// way, fstatat, readlinkat, the open of what the path leads to) is the
// path's own answer (nothing is there, no way leads through, this user may
// not look), and not an error of the disk or of the system, which tells
// nothing of it.
bool is_answer_of_path(int error);

// The number of the descriptor that path names in this process's own folder
// of descriptors, through links and all (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0, /dev/./stdin); -1 where it names none, -2 where the
// look failed.
int descriptor_named_by(const std::string& path);

// Whether a failed make of a new file beside an existing one (openat with
// O_CREAT | O_EXCL) means that no new file may be made in that folder by
// this user (permissions, a read-only file system, an owner that the
// user's namespace does not map), so that the file is to be written where
// it is. No other failure chooses another way of writing.
bool new_file_not_allowed(int error);

// Whether a failed rename of the new file over the old one (renameat)
// means that no new file may take that place here (permissions, a folder
// with the sticky bit, a read-only file system, a file that is a mount
// point or bound onto another file system), so that the file is to be
// written where it is.
bool rename_not_allowed(int error);

enum class FileLock {
  taken,
  // Not to be had, and so the write goes on without it: a file system
  // without locks, or a lock that the caller holds through an open file
  // that it handed the run (flock r.sol Kirv ... --output-solution r.sol,
  // exec 9>>r.sol; flock 9: the caller holds the lock until the run ends).
  without,
  // The system failed (errno): the write is not to go on.
  failed,
};

// Takes the exclusive lock (flock) of the regular file open as fd, which
// every run holds while it writes a file in place and while it renames a
// new file over one, waiting for any other holder's: another run's, or
// another program's, even where the caller handed the run a descriptor of
// the file through which no lock is held (exec 7<r.sol).
FileLock lock_exclusively(int fd);

// Opens the file that path shows now with flags (never O_CREAT nor
// O_TRUNC), and only where accept(file) says that it is the one to open:
// it is looked at first without being opened (O_PATH), so that no other
// file is opened at all (no FIFO waits, no device is opened); ESTALE where
// it is not. The open goes through /proc/self/fd, so that it is that very
// file; where the system has no /proc, by the path, and then only where it
// still shows that file. -1 with errno where it cannot be opened.
int open_shown_file(const std::string& path, int flags,
                    const std::function<bool(const struct stat&)>& accept);

// What open_shown gives take_shown_file where the name showed, for a
// moment, something that is to be looked at again.
constexpr int kLookAgain = -3;

// Takes the file that a name shows now: open_shown() opens it (its
// descriptor, -1 with errno where it cannot be opened, or kLookAgain), and
// where lock is set its exclusive lock is taken (lock_exclusively) and
// look_shown(&now) then tells what the name shows now (true, or false with
// errno): only where that is still the file opened is it the one taken.
// Where another file has taken the name meanwhile, that one is taken in
// its turn, up to 8 times. Gives the descriptor (the lock goes with its
// close) and what the file is in file; -1 with errno where the open, the
// lock or the look failed, and with ESTALE where the name kept moving.
// first, where not -1, is the descriptor of the first try, already open.
int take_shown_file(const std::function<int()>& open_shown,
                    const std::function<bool(struct stat*)>& look_shown, bool lock, int first,
                    struct stat* file);

class OutputPlace {
 public:
  explicit OutputPlace(const std::string& path);
  ~OutputPlace();
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;

  OutputWay way() const { return m_way; }
  // stream: the descriptor.
  int stream_descriptor() const { return m_stream_fd; }
  // The existing file (every way but create and refused). It is held open
  // while the OutputPlace lives, so no other file can take its identity.
  const struct stat& file() const { return m_file; }
  // replace, create: the folder that holds the file, links followed, and
  // the file's name in it (the identity of a new output).
  const struct stat& folder() const { return m_folder_info; }
  const std::string& name() const { return m_name; }
  // That folder's descriptor (O_PATH), or -1.
  int folder_descriptor() const { return m_folder; }
  // What the path leads to, held open (O_PATH), or -1.
  int held_descriptor() const { return m_file_fd; }
  // What kind of output this is (util/run_files.h): a device, FIFO or
  // socket, or a standard stream that is none of them, by its identity; a
  // regular file or none otherwise.
  OutputKind kind() const;

  // Opens the existing file that the look found (every way but stream,
  // create and refused) with the flags given (never O_CREAT nor O_TRUNC).
  // held: through the descriptor that the look holds, so that it is that
  // very file even where another has taken the name since; otherwise the
  // file that the path shows now, and only where it is still the one
  // looked at (so a FIFO that is gone is not waited for). Where the system
  // has no /proc, by the path, and then only where that is still the same
  // file. -1 with errno where it cannot be opened, ESTALE where the path
  // now shows another file.
  int open_file(const std::string& path, int flags, bool held) const;

  // Makes a new, empty file in the folder under a name of its own,
  // ".<name>.XXXXXX", with the permission bits mode (less the umask).
  // Gives its descriptor, its name in made and its identity in made_file;
  // or -1 with errno.
  int make_new_file(mode_t mode, std::string* made, struct stat* made_file) const;
  // Removes a file that make_new_file made, while that name is still it.
  // Where the removal fails (a folder with the append-only attribute, an
  // error of the disk), a warning names the file that is left.
  void remove_new_file(const std::string& made, const struct stat& made_file) const;

  enum class Placed {
    done,
    // The name now shows what is neither a regular file nor nothing (a
    // FIFO, a device, a link or a folder put there since the look): it is
    // left as it is.
    changed,
    // The rename, or the look or the lock around it, failed (errno).
    failed,
  };
  // Gives the new file the name of the output, replacing the regular file
  // that is there, if any. That file is locked (flock) around the rename,
  // as a run that writes it in place locks it from its write to its close,
  // so that the name never moves while such a write is under way.
  Placed put_in_place(const std::string& made) const;

 private:
  OutputPlace() = default;
  friend int descriptor_named_by(const std::string& path);

  enum class Look {
    decided,
    // The two looks at the path disagree (another program replaced or
    // made the file in between): to be taken again.
    again,
    // A call failed for a reason of the system, not of the path: what the
    // path names is not known, and the output is refused.
    failed,
  };
  Look look(const std::string& path);
  // Lets go of what a look found.
  void forget();
  // Follows the path a step at a time to the entry it ends in; false where
  // a call failed for a reason of the system.
  bool find_entry(const std::string& path);
  // A file of the folder as a user finds it: the folder's path as the
  // output's path and its links give it, then the name.
  std::string shown_path(const std::string& name) const;
  // "Can not remove the file <path> that this run made: <reason>!"
  void warn_left(const std::string& made) const;
  // Opens the regular file that the output's name shows and takes its
  // exclusive lock (take_shown_file); gives the descriptor (the lock goes
  // with its close), -1 where the name shows no file or a regular file
  // that this user can open neither way, -2 with errno where a look, the
  // open or the lock failed, and -3 where the name shows what is not a
  // regular file.
  int lock_named_file() const;

  OutputWay m_way = OutputWay::refused;
  int m_stream_fd = -1;
  struct stat m_file = {};
  int m_folder = -1;  // O_PATH descriptor of the folder that holds the entry
  struct stat m_folder_info = {};
  std::string m_name;
  std::string m_folder_text = ".";  // that folder, as shown (shown_path)
  int m_named_fd = -1;  // the descriptor that the path names, as /dev/fd/N does
  int m_file_fd = -1;   // what the path leads to, held open (O_PATH)
  bool m_entry_exists = false;
  struct stat m_entry = {};  // the entry itself, not followed
};
