#include "util/output_check.h"

#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/log.h"
#include "util/output_file.h"
#include "util/output_place.h"
#include "util/run_end.h"
#include "util/run_files.h"

namespace {

// What an output is, for telling it from the run's inputs and from the
// other outputs. Its identity is that of a file held open by its look
// (OutputPlace) for as long as the comparisons last, so that no other file
// can be given the same device and inode meanwhile.
struct CheckedOutput {
  bool exists = false;      // a regular file that is there now
  bool is_new = false;      // a name that no file has yet
  int stream_fd = -1;       // written through this descriptor of the run
  dev_t device = 0;         // the existing file, or the new one's folder
  ino_t inode = 0;
  std::string name;         // a new file's name in that folder
};

enum class Sharing { one, apart, unknown };

// Whether two descriptors of this process are one open file (dup, or the
// shell's 2>&1), which writes go through in turn. The system says so
// (kcmp); where it does not answer (a container's filter of system calls
// refuses kcmp, a kernel is built without it), the descriptors' file
// status flags tell, since they belong to the open file: a flag that means
// nothing to a regular file (O_NONBLOCK) is set through one and looked for
// through the other, then put back. Where neither tells, unknown.
Sharing open_file_sharing(int a, int b) {
  if (a == b) return Sharing::one;
  const pid_t self = ::getpid();
  const long compared = ::syscall(SYS_kcmp, self, self, KCMP_FILE, a, b);
  if (compared == 0) return Sharing::one;
  if (compared > 0) return Sharing::apart;
  const int flags_a = ::fcntl(a, F_GETFL);
  const int flags_b = ::fcntl(b, F_GETFL);
  if (flags_a == -1 || flags_b == -1) return Sharing::unknown;
  if (flags_a != flags_b) return Sharing::apart;
  if (::fcntl(a, F_SETFL, flags_a ^ O_NONBLOCK) != 0) return Sharing::unknown;
  const int changed_b = ::fcntl(b, F_GETFL);
  const bool put_back = ::fcntl(a, F_SETFL, flags_a) == 0;
  if (changed_b == -1 || !put_back) return Sharing::unknown;
  return changed_b != flags_b ? Sharing::one : Sharing::apart;
}

bool appends(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_APPEND) != 0;
}

enum class Overlap { none, one_file, unknown };

Overlap overlap_of(const CheckedOutput& a, const CheckedOutput& b) {
  if (a.exists && b.exists) {
    if (a.device != b.device || a.inode != b.inode) return Overlap::none;
    // Two outputs into one file through descriptors of the run are written
    // there in turn, where the writes cannot overwrite each other: both at
    // the end, or through one open file, whose offset both move.
    if (a.stream_fd >= 0 && b.stream_fd >= 0) {
      if (appends(a.stream_fd) && appends(b.stream_fd)) return Overlap::none;
      switch (open_file_sharing(a.stream_fd, b.stream_fd)) {
        case Sharing::one:
          return Overlap::none;
        case Sharing::apart:
          return Overlap::one_file;
        case Sharing::unknown:
          return Overlap::unknown;
      }
    }
    return Overlap::one_file;
  }
  const bool one_name =
      a.is_new && b.is_new && a.device == b.device && a.inode == b.inode && a.name == b.name;
  return one_name ? Overlap::one_file : Overlap::none;
}

enum class Check { writable, refused, moved };

// Whether the output can be written, as its writer will do it, without
// changing anything: an existing file is opened for writing without
// emptying it, as is a device; for a new one, the folder is tried with a
// file of the check's own, which is removed again. Nothing is made under
// the output's name. What is opened is what the look found; moved where
// the system could only open the name, and found another file there
// (another program put it there since).
Check can_write(const std::string& path, const OutputPlace& place, CheckedOutput& output) {
  switch (place.way()) {
    case OutputWay::refused:
      return Check::refused;
    case OutputWay::direct: {
      // A socket is no file to open; a FIFO is not opened here, since that
      // would wait for its reader.
      const mode_t mode = place.file().st_mode;
      if (S_ISSOCK(mode)) return Check::refused;
      if (!S_ISCHR(mode) && !S_ISBLK(mode)) return Check::writable;
      const int fd = place.open_file(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, true);
      if (fd < 0) return errno == ESTALE ? Check::moved : Check::refused;
      ::close(fd);
      return Check::writable;
    }
    case OutputWay::stream:
      output.stream_fd = place.stream_descriptor();
      output.exists = S_ISREG(place.file().st_mode);
      output.device = place.file().st_dev;
      output.inode = place.file().st_ino;
      return Check::writable;
    case OutputWay::replace:
    case OutputWay::in_place: {
      // The file looked at, never another that took the name since (a FIFO
      // would hold the run back, and take its reader's end of data).
      const int fd = place.open_file(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, true);
      if (fd < 0) return errno == ESTALE ? Check::moved : Check::refused;
      ::close(fd);
      output.exists = true;
      output.device = place.file().st_dev;
      output.inode = place.file().st_ino;
      return Check::writable;
    }
    case OutputWay::create: {
      std::string made;
      struct stat made_file;
      const int fd = place.make_new_file(0600, &made, &made_file);
      if (fd < 0) return Check::refused;
      ::close(fd);
      place.remove_new_file(made, made_file);
      output.is_new = true;
      output.device = place.folder().st_dev;
      output.inode = place.folder().st_ino;
      output.name = place.name();
      return Check::writable;
    }
  }
  return Check::refused;
}

}  // namespace

void check_outputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs) {
  std::vector<CheckedOutput> checked(outputs.size());
  // Held until every comparison is made.
  std::vector<std::unique_ptr<OutputPlace>> places(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    Check check = Check::moved;
    // Looked at again while another program keeps putting other files
    // under the name (other runs on the same output).
    for (int attempt = 0; attempt < 8 && check == Check::moved; ++attempt) {
      checked[i] = CheckedOutput();
      places[i] = std::make_unique<OutputPlace>(outputs[i]);
      check = can_write(outputs[i], *places[i], checked[i]);
    }
    if (check != Check::writable) refuse_unopened_file(outputs[i]);
  }

  // The one input that each output may be (a solution file improved in
  // place), else empty.
  std::vector<std::string> allowed(outputs.size());
  for (const RunInput& input : inputs) {
    if (input.may_be_output >= 0 && static_cast<size_t>(input.may_be_output) < outputs.size()) {
      allowed[input.may_be_output] = input.path;
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const CheckedOutput& output = checked[i];
    if (output.exists) {
      // A file that the run has read already, by the identity it had then,
      // under whatever name it now has.
      const RunFiles* run = RunFiles::current();
      const std::string* read =
          run != nullptr ? run->read_as(output.device, output.inode, allowed[i]) : nullptr;
      if (read != nullptr) {
        log_error("The output file %s is the input file %s: choose another name for the output!",
                  outputs[i].c_str(), read->c_str());
        end_run(1);
      }
      for (const RunInput& input : inputs) {
        if (input.may_be_output == static_cast<int>(i)) continue;
        struct stat info;
        if (::stat(input.path.c_str(), &info) != 0) {
          // No file there is none that could be the output; one that cannot
          // be looked at could be, and could not be read either.
          if (errno == ENOENT || errno == ENOTDIR) continue;
          refuse_unopened_file(input.path);
        }
        if (!S_ISREG(info.st_mode)) continue;
        if (info.st_dev == output.device && info.st_ino == output.inode) {
          log_error(
              "The output file %s is the input file %s: choose another name for the output!",
              outputs[i].c_str(), input.path.c_str());
          end_run(1);
        }
      }
    }
    for (size_t k = 0; k < i; ++k) {
      switch (overlap_of(checked[k], output)) {
        case Overlap::none:
          break;
        case Overlap::one_file:
          log_error("The output files %s and %s are one file: choose two different names!",
                    outputs[k].c_str(), outputs[i].c_str());
          end_run(1);
        case Overlap::unknown:
          log_error("Can not tell whether the output files %s and %s are one file: choose two "
                    "different names!",
                    outputs[k].c_str(), outputs[i].c_str());
          end_run(1);
      }
    }
  }

  // What the writers after the work must find again.
  if (RunFiles* run = RunFiles::current()) {
    for (size_t i = 0; i < outputs.size(); ++i) {
      run->note_output(outputs[i], places[i]->kind(), places[i]->held_descriptor(), allowed[i]);
    }
  }
}
