#include "run_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <streambuf>

#include "util/log.h"
#include "util/run_end.h"
#include "util/standard_streams.h"
#include "util/timer.h"

// The sanitizers stop at the first report and end the process through
// abort, which libFuzzer turns into a saved crash; huge requests are a
// report, not a null pointer. A small quarantine keeps the memory of five
// fuzzers side by side modest.
extern "C" const char* __asan_default_options() {
  return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=0:"
         "max_allocation_size_mb=4096:quarantine_size_mb=32";
}
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

namespace kirv_fuzz {
namespace {

// Text after which a status 1 has its reason.
const char* const kReasons[] = {"ERROR: ", "WARNING: ", "Numerical Recipes run-time error..."};
constexpr size_t kLongestReason = 40;
// What is kept of a run's standard error for showing; the search for a
// reason goes on past it.
constexpr size_t kKeptError = size_t{1} << 20;

// Takes what the program writes through std::cout and throws it away.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Harness {
  bool ready = false;
  bool in_run = false;
  int home_fd = -1;     // the fuzzer's working directory
  int scratch_fd = -1;  // the runs' working directory
  std::string scratch;
  int initial_debug_level = 0;

  FILE* discard = nullptr;  // stands in for stdout during a run
  FILE* capture = nullptr;  // stands in for stderr during a run
  FILE* real_stdout = nullptr;
  FILE* real_stderr = nullptr;
  std::streambuf* real_cout = nullptr;
  NullBuffer null_buffer;

  std::string error_text;  // the run's standard error (its first kKeptError bytes)
  size_t error_bytes = 0;  // all it wrote
  std::string tail;        // the last bytes written, for a reason split across writes
  bool has_reason = false;
};

Harness& harness() {
  static Harness* state = new Harness;  // never destroyed: used until the process ends
  return *state;
}

ssize_t discard_write(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

ssize_t capture_write(void*, const char* data, size_t size) {
  Harness& h = harness();
  if (h.error_text.size() < kKeptError) {
    h.error_text.append(data, std::min(size, kKeptError - h.error_text.size()));
  }
  h.error_bytes += size;
  if (!h.has_reason) {
    h.tail.append(data, size);
    for (const char* reason : kReasons) {
      if (h.tail.find(reason) != std::string::npos) h.has_reason = true;
    }
    if (h.tail.size() > kLongestReason) h.tail.erase(0, h.tail.size() - kLongestReason);
  }
  return static_cast<ssize_t>(size);
}

void leave_run();

[[noreturn]] void fail_setup(const char* what) {
  const int error = errno;
  leave_run();
  std::fprintf(stderr, "kirv fuzz harness: %s: %s\n", what, std::strerror(error));
  std::abort();
}

void remove_tree(const std::string& path, bool keep_top) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    ::chmod(path.c_str(), 0700);
    if (DIR* dir = ::opendir(path.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") remove_tree(path + "/" + name, false);
      }
      ::closedir(dir);
    }
    if (!keep_top) ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

void remove_scratch() {
  if (!harness().scratch.empty()) remove_tree(harness().scratch, false);
}

// Empties the scratch directory when the run left anything in it: one
// look at the directory when it did not.
void empty_scratch() {
  Harness& h = harness();
  const int fd = ::dup(h.scratch_fd);
  if (fd < 0) fail_setup("dup");
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) fail_setup("fdopendir");
  ::rewinddir(dir);
  bool left = false;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      left = true;
      break;
    }
  }
  ::closedir(dir);
  if (left) remove_tree(h.scratch, true);
}

// Puts the process back as the fuzzer had it; safe to call twice.
void leave_run() {
  Harness& h = harness();
  if (!h.in_run) return;
  h.in_run = false;
  std::fflush(stdout);
  std::cout.flush();
  stdout = h.real_stdout;
  stderr = h.real_stderr;
  std::cout.rdbuf(h.real_cout);
  if (::fchdir(h.home_fd) != 0) fail_setup("fchdir");
}

void show_error_text() {
  Harness& h = harness();
  std::fprintf(stderr, "==== standard error of the run (%zu bytes) ====\n", h.error_bytes);
  std::fwrite(h.error_text.data(), 1, h.error_text.size(), stderr);
  if (h.error_bytes > h.error_text.size()) std::fprintf(stderr, "\n[... cut]\n");
  std::fprintf(stderr, "==== end ====\n");
}

// Writes text to the real standard error without stdio (a sanitizer report
// may come from inside a stdio call).
void write_raw(const char* text, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(2, text, size);
    if (done <= 0) return;
    text += done;
    size -= static_cast<size_t>(done);
  }
}

void write_raw(const char* text) { write_raw(text, std::strlen(text)); }

}  // namespace
}  // namespace kirv_fuzz

// Every sanitizer report ends with its summary line, written through this
// hook, before the sanitizer ends the process and libFuzzer saves the
// input. The report itself went to the real standard error already; when it
// came during a run, the run's own standard error follows, and the fuzzer's
// working directory is restored so that the input is saved where libFuzzer
// was told to save it.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  using namespace kirv_fuzz;
  write_raw(summary);
  write_raw("\n");
  Harness& h = harness();
  if (!h.in_run) return;
  h.in_run = false;
  stdout = h.real_stdout;
  stderr = h.real_stderr;
  std::cout.rdbuf(h.real_cout);
  if (::fchdir(h.home_fd) != 0) {
    write_raw("kirv fuzz harness: cannot return to the working directory\n");
  }
  char line[96];
  std::snprintf(line, sizeof line, "==== standard error of the run (%zu bytes) ====\n",
                h.error_bytes);
  write_raw(line);
  write_raw(h.error_text.data(), h.error_text.size());
  if (h.error_bytes > h.error_text.size()) write_raw("\n[... cut]\n");
  write_raw("==== end ====\n");
}

namespace kirv_fuzz {
namespace {

[[noreturn]] void report_failure(const char* what, int value) {
  leave_run();
  show_error_text();
  std::fprintf(stderr, "kirv fuzz harness: the run %s %d\n", what, value);
  std::abort();
}

[[noreturn]] void report_exception(const char* what) {
  leave_run();
  show_error_text();
  std::fprintf(stderr, "kirv fuzz harness: the run threw an exception: %s\n", what);
  std::abort();
}

void set_up() {
  Harness& h = harness();
  if (h.ready) return;
  h.ready = true;
  h.initial_debug_level = debug_level;
  h.home_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (h.home_fd < 0) fail_setup("open .");

  // In TMPDIR when it is set, else in memory where there is such a place:
  // every run writes and removes a few files.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = "/tmp";
  if (tmp != nullptr && tmp[0] != '\0') {
    base = tmp;
  } else if (::access("/dev/shm", W_OK | X_OK) == 0) {
    base = "/dev/shm";
  }
  std::string pattern = base + "/kirv-fuzz-XXXXXX";
  if (::mkdtemp(&pattern[0]) == nullptr) fail_setup("mkdtemp");
  h.scratch = pattern;
  std::atexit(remove_scratch);
  h.scratch_fd = ::open(h.scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (h.scratch_fd < 0) fail_setup("open scratch");

  cookie_io_functions_t discard_io = {nullptr, discard_write, nullptr, nullptr};
  cookie_io_functions_t capture_io = {nullptr, capture_write, nullptr, nullptr};
  h.discard = ::fopencookie(nullptr, "w", discard_io);
  h.capture = ::fopencookie(nullptr, "w", capture_io);
  if (h.discard == nullptr || h.capture == nullptr) fail_setup("fopencookie");
  std::setvbuf(h.capture, nullptr, _IONBF, 0);  // as the real stderr
  h.error_text.reserve(1 << 16);
  h.tail.reserve(1 << 12);
}

void reset_program_state() {
  debug_level = harness().initial_debug_level;
  for (Timer& timer : timers) {
    timer.m_start = 0;
    timer.m_stop = 0;
    timer.m_running = false;
    timer.m_total_seconds = 0.0;
    timer.m_name[0] = '\0';
  }
}

// The lowest free file descriptor: the same before and after a run when the
// run closed every file it opened.
int lowest_free_fd() {
  const int fd = ::fcntl(0, F_DUPFD, 0);
  if (fd < 0) fail_setup("fcntl");
  ::close(fd);
  return fd;
}

}  // namespace

void run_input(Body body, const uint8_t* data, size_t size) {
  set_up();
  Harness& h = harness();
  h.error_text.clear();
  h.error_bytes = 0;
  h.tail.clear();
  h.has_reason = false;
  reset_program_state();
  const int free_fd = lowest_free_fd();

  std::fflush(stdout);
  std::fflush(stderr);
  h.real_stdout = stdout;
  h.real_stderr = stderr;
  h.real_cout = std::cout.rdbuf(&h.null_buffer);
  stdout = h.discard;
  stderr = h.capture;
  if (::fchdir(h.scratch_fd) != 0) fail_setup("fchdir");
  h.in_run = true;

  int status = 0;
  try {
    body(data, size);
  } catch (const RunEnd& end) {
    status = end.status;
  } catch (const std::exception& error) {
    report_exception(error.what());
  } catch (...) {
    report_exception("of a type of its own");
  }
  // As the entry point ends a run (standard output here never fails).
  status = finish_standard_output(status);
  const int level = debug_level;
  leave_run();
  reset_program_state();

  if (lowest_free_fd() != free_fd) report_failure("left a file open: descriptor", free_fd);
  empty_scratch();
  if (status != 0 && status != 1) report_failure("ended with status", status);
  if (status == 1 && level >= level_warning && !h.has_reason) {
    report_failure("ended with status 1 and no reason at debug level", level);
  }
}

void write_file(const char* name, const void* data, size_t size) {
  FILE* stream = std::fopen(name, "wb");
  if (stream == nullptr) fail_setup(name);
  if (size > 0 && std::fwrite(data, 1, size, stream) != size) fail_setup(name);
  std::fclose(stream);
}

void write_file(const char* name, const std::string& text) {
  write_file(name, text.data(), text.size());
}

namespace {

void curve_point(int i, double shift, double& x, double& y, double& z) {
  const double t = 1.7 * i;
  const double radius = 2.3 + 0.3 * std::sin(0.37 * i);
  x = radius * std::cos(t) + shift;
  y = radius * std::sin(t) - 0.5 * shift;
  z = 1.5 * i;
}

const char* residue_name(int i) {
  static const char* const names[] = {"ALA", "GLY", "LEU", "SER", "VAL", "ASP", "LYS", "PHE"};
  return names[i % 8];
}

std::string atom(int serial, const char* name, const char* residue, char chain, int number,
                 double x, double y, double z, int pocket) {
  char line[128];
  if (pocket == 0) {
    std::snprintf(line, sizeof line,
                  "ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00           C  \n",
                  serial, name, residue, chain, number, x, y, z);
  } else {
    std::snprintf(line, sizeof line,
                  "ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f%4d\n", serial, name,
                  residue, chain, number, x, y, z, 1.0, 0.0, pocket);
  }
  return line;
}

}  // namespace

std::string fixture_chain(char chain, int first, int count, int& serial, double shift) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    curve_point(i, shift, x, y, z);
    const char* name = residue_name(i);
    text += atom(serial++, " N  ", name, chain, first + i, x - 0.5, y + 1.0, z - 0.3, 0);
    text += atom(serial++, " CA ", name, chain, first + i, x, y, z, 0);
    text += atom(serial++, " C  ", name, chain, first + i, x + 0.6, y - 0.9, z + 0.4, 0);
  }
  return text;
}

std::string fixture_pocket(int pocket, char chain, int first, int count, int& serial,
                           double shift) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    curve_point(i, shift, x, y, z);
    const char* name = residue_name(i);
    text += atom(serial++, " CA ", name, chain, first + i, x, y, z, pocket);
    text += atom(serial++, " CB ", name, chain, first + i, x + 0.9, y + 0.4, z - 0.5, pocket);
  }
  return text;
}

}  // namespace kirv_fuzz
