#include "isolated_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/log.h"
#include "util/run_end.h"

// The 8-bit edge counters of the coverage instrumentation, bounded by the
// linker; absent (null) in a build without it.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

// The sanitizers stop at the first report and end the process by a signal,
// so that a report is never mistaken for the program's own exit status 1;
// leaks are checked. A small quarantine keeps the fuzzer's own memory, which
// every fork has to copy, from growing.
extern "C" const char* __asan_default_options() {
  return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=0:"
         "max_allocation_size_mb=4096:quarantine_size_mb=32";
}
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

namespace kirv_fuzz {
namespace {

// What the child leaves for the parent, in shared memory.
struct Report {
  int ended;        // the child reached its exit handler
  int status;       // the status given to exit
  int debug_level;  // the message level at that moment
};

struct Shared {
  Report* report = nullptr;
  uint8_t* counters = nullptr;  // a copy of the child's counters
  size_t counter_count = 0;
  int err_fd = -1;              // the child's standard error
  std::string scratch;          // the children's working directory
};

Shared& shared() {
  static Shared state;
  return state;
}

// Allocations and releases counted in the child while its body runs: a
// full leak check (which stops and scans the whole process, and is slow) is
// needed only when the body allocated more than it released.
bool counting = false;
size_t allocations = 0;
size_t releases = 0;

void count_malloc(const volatile void*, size_t) {
  if (counting) ++allocations;
}
void count_free(const volatile void*) {
  if (counting) ++releases;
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
  if (!shared().scratch.empty()) remove_tree(shared().scratch, false);
}

void fail_setup(const char* what) {
  std::fprintf(stderr, "kirv fuzz harness: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

void set_up() {
  Shared& state = shared();
  if (state.report != nullptr) return;

  state.counter_count = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  const size_t bytes = sizeof(Report) + state.counter_count;
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) fail_setup("mmap");
  state.report = static_cast<Report*>(memory);
  state.counters = static_cast<uint8_t*>(memory) + sizeof(Report);

  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  std::string err_pattern = base + "/kirv-fuzz-stderr-XXXXXX";
  std::string dir_pattern = base + "/kirv-fuzz-XXXXXX";
  state.err_fd = ::mkstemp(&err_pattern[0]);
  if (state.err_fd < 0) fail_setup("mkstemp");
  ::unlink(err_pattern.c_str());
  if (::mkdtemp(&dir_pattern[0]) == nullptr) fail_setup("mkdtemp");
  state.scratch = dir_pattern;
  std::atexit(remove_scratch);
  __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
}

// Runs in the child however it ends: hands over the coverage and the
// status and leaves at once, past every other exit handler (the fuzzer's
// own would report the exit as a crash of the target).
void child_exit(int status, void*) {
  Shared& state = shared();
  std::fflush(nullptr);
  if (state.counter_count > 0) {
    std::memcpy(state.counters, __start___sancov_cntrs, state.counter_count);
  }
  state.report->status = status;
  state.report->debug_level = debug_level;
  state.report->ended = 1;
  ::_exit(status);
}

[[noreturn]] void run_child(Body body, const uint8_t* data, size_t size) {
  Shared& state = shared();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The fuzzer's handlers would report a crash of the child as their own
  // and write artifacts from here; the parent does that.
  __sanitizer_set_death_callback(nullptr);
  for (int signal_number : {SIGABRT, SIGALRM, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ,
                            SIGILL, SIGPIPE}) {
    ::signal(signal_number, SIG_DFL);
  }
  ::alarm(60);

  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0 || ::chdir(state.scratch.c_str()) != 0) ::_exit(125);
  ::dup2(null_fd, 0);
  ::dup2(null_fd, 1);
  ::dup2(state.err_fd, 2);

  ::on_exit(child_exit, nullptr);
  counting = true;
  try {
    body(data, size);
  } catch (const RunEnd& end) {
    // The program ended the run early: end the child as the entry point
    // ends the process.
    std::exit(end.status);
  }
  counting = false;
  // The normal path: every object of the run is gone; what is still
  // allocated and unreachable is a leak.
  if (allocations > releases && __lsan_do_recoverable_leak_check() != 0) {
    std::fprintf(stderr, "kirv fuzz harness: memory leaked on the normal path\n");
    std::exit(86);
  }
  std::exit(0);
}

bool has_reason(const std::string& err) {
  return err.find("ERROR: ") != std::string::npos ||
         err.find("WARNING: ") != std::string::npos ||
         err.find("Numerical Recipes run-time error...") != std::string::npos;
}

std::string child_stderr() {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(shared().err_fd, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
    if (text.size() > (1u << 20)) break;
  }
  return text;
}

[[noreturn]] void report_failure(const char* what, int value, const std::string& err) {
  std::fprintf(stderr, "==== standard error of the run ====\n%s==== end ====\n", err.c_str());
  std::fprintf(stderr, "kirv fuzz harness: the run %s %d\n", what, value);
  std::abort();
}

}  // namespace

void run_isolated(Body body, const uint8_t* data, size_t size) {
  set_up();
  Shared& state = shared();
  remove_tree(state.scratch, true);
  if (::ftruncate(state.err_fd, 0) != 0) fail_setup("ftruncate");
  ::lseek(state.err_fd, 0, SEEK_SET);
  std::memset(state.report, 0, sizeof(Report));
  std::fflush(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) fail_setup("fork");
  if (pid == 0) run_child(body, data, size);

  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) fail_setup("waitpid");
  }
  const Report report = *state.report;
  if (state.counter_count > 0 && report.ended) {
    std::memcpy(__start___sancov_cntrs, state.counters, state.counter_count);
  }

  if (WIFSIGNALED(raw)) report_failure("ended by signal", WTERMSIG(raw), child_stderr());
  const int status = WEXITSTATUS(raw);
  if (!report.ended) {
    report_failure("left without its exit handler, status", status, child_stderr());
  }
  if (status != 0 && status != 1) report_failure("ended with status", status, child_stderr());
  if (status == 1 && report.debug_level >= level_warning) {
    const std::string err = child_stderr();
    if (!has_reason(err)) report_failure("ended with status 1 and no reason at debug level",
                                         report.debug_level, err);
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
