// Runs the built Kirv binary as a process in a fresh working directory and
// captures what it prints, plus small writers of PDB and pocket fixtures.
//
//   kirv_test::WorkDir dir;
//   dir.write("a.pdb", kirv_test::pdb_header("1ABC") + kirv_test::ca_chain('A', 1, 5));
//   kirv_test::RunResult r = kirv_test::run_kirv({"--nologo", "--extract", "a.pdb"}, dir);
//   EXPECT_EQ(r.status, 0);
//
// Standard input is /dev/null; standard output and standard error are
// captured separately (unless a RunSetup says otherwise); files are compared
// byte for byte.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef KIRV_BINARY
#error "KIRV_BINARY must name the built Kirv executable"
#endif

namespace kirv_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text, without their line breaks; a last line without a
// break counts too.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool file_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A temporary directory holding an empty working directory "work" for the
// program and, beside it, the captured streams. Removed with everything in
// it when the object goes.
class WorkDir {
 public:
  WorkDir() {
    char pattern[] = "/tmp/kirv-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    m_work = m_root + "/work";
    if (::mkdir(m_work.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
  }
  ~WorkDir() { remove_tree(m_root); }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& root() const { return m_root; }
  const std::string& path() const { return m_work; }
  std::string file(const std::string& name) const { return m_work + "/" + name; }

  // Writes a file under the working directory, creating its folders.
  void write(const std::string& name, const std::string& content) const {
    for (std::string::size_type slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      ::mkdir(file(name.substr(0, slash)).c_str(), 0755);
    }
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write fixture " + name);
  }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  // A symbolic link name -> target under the working directory.
  void link(const std::string& target, const std::string& name) const {
    if (::symlink(target.c_str(), file(name).c_str()) != 0) {
      throw std::runtime_error("cannot link " + name);
    }
  }
  bool exists(const std::string& name) const { return file_exists(file(name)); }

  // Every regular file under the working directory, as relative paths.
  std::set<std::string> files() const {
    std::set<std::string> found;
    collect(m_work, "", found);
    return found;
  }

 private:
  static void collect(const std::string& dir, const std::string& prefix,
                      std::set<std::string>& found) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return;
    while (dirent* entry = ::readdir(handle)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string full = dir + "/" + name;
      struct stat info;
      if (::lstat(full.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        collect(full, prefix + name + "/", found);
      } else {
        found.insert(prefix + name);
      }
    }
    ::closedir(handle);
  }
  static void remove_tree(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
      ::chmod(path.c_str(), 0755);
      if (DIR* handle = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(handle)) {
          const std::string name = entry->d_name;
          if (name != "." && name != "..") remove_tree(path + "/" + name);
        }
        ::closedir(handle);
      }
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }

  std::string m_root;
  std::string m_work;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status; 128 + the signal when killed by one
};

// How a run's standard streams and limits differ from the usual capture.
struct RunSetup {
  std::string stdout_path;    // standard output goes here (/dev/full, say), not captured
  bool close_stdout = false;  // descriptor 1 closed
  bool close_stderr = false;  // descriptor 2 closed
  // Bytes a file may grow to (RLIMIT_FSIZE); SIGXFSZ is left at its default,
  // as a shell hands it over.
  long file_size_limit = -1;
  // Bytes of address space (RLIMIT_AS), 0 for no limit: a run that asks
  // for too much memory is refused it instead of taking the machine's; the
  // child does not start when the limit cannot be set.
  uint64_t address_space = 0;
};

// Runs Kirv with the arguments (the program name is added) in dir.path().
inline RunResult run_kirv(const std::vector<std::string>& args, const WorkDir& dir,
                          const RunSetup& setup = RunSetup()) {
  const std::string out_path = dir.root() + "/stdout";
  const std::string err_path = dir.root() + "/stderr";
  std::vector<std::string> words;
  words.push_back(KIRV_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  ::unlink(out_path.c_str());  // nothing of an earlier run when stdout goes elsewhere
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const std::string& out_target = setup.stdout_path.empty() ? out_path : setup.stdout_path;
    const int out = ::open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (setup.address_space > 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(setup.address_space);
      limit.rlim_max = static_cast<rlim_t>(setup.address_space);
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const int fd : {in, out, err}) {
      if (fd > 2) ::close(fd);
    }
    if (setup.close_stdout) ::close(1);
    if (setup.close_stderr) ::close(2);
    if (setup.file_size_limit >= 0) {
      const struct rlimit limit = {static_cast<rlim_t>(setup.file_size_limit),
                                   static_cast<rlim_t>(setup.file_size_limit)};
      ::signal(SIGXFSZ, SIG_DFL);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // A run that hangs is ended after five minutes rather than left behind.
  int raw = 0;
  for (int waited_ms = 0;; waited_ms += 5) {
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (waited_ms >= 300000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      break;
    }
    ::usleep(5000);
  }
  RunResult result;
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    result.status = 128 + WTERMSIG(raw);
  }
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

using FileList = std::vector<std::pair<std::string, std::string>>;

// A pattern for a text that is not known to the last digit (an
// alignment's scores, a timer's seconds): a sequence of pieces, each a
// literal text, any text, a run of digits or of given characters, or the
// assertion that a text does not occur in the rest.
//   lit("RMSD = 0.") + digits(6) + lit("\n")      any() + lit("PairAlign: ")
class Pattern {
 public:
  bool empty() const { return m_pieces.empty(); }
  bool matches(const std::string& text) const { return match(0, text, 0); }
  std::string describe() const {
    std::string out;
    for (const Piece& piece : m_pieces) {
      switch (piece.kind) {
        case Kind::text: out += piece.value; break;
        case Kind::any: out += "<any>"; break;
        case Kind::chars:
          out += "<" + (piece.count > 0 ? std::to_string(piece.count) : std::string("1+")) +
                 " of " + piece.value + ">";
          break;
        case Kind::absent: out += "<no \"" + piece.value + "\" from here>"; break;
      }
    }
    return out;
  }

  friend Pattern operator+(Pattern a, const Pattern& b) {
    a.m_pieces.insert(a.m_pieces.end(), b.m_pieces.begin(), b.m_pieces.end());
    return a;
  }
  friend Pattern lit(const std::string& text);
  friend Pattern any();
  friend Pattern chars(const std::string& set, int count);
  friend Pattern absent(const std::string& text);

 private:
  enum class Kind { text, any, chars, absent };
  struct Piece {
    Kind kind;
    std::string value;
    int count;  // chars: exactly this many, or 0 for one or more
  };

  bool match(size_t index, const std::string& text, size_t pos) const {
    if (index == m_pieces.size()) return pos == text.size();
    const Piece& piece = m_pieces[index];
    switch (piece.kind) {
      case Kind::text:
        return text.compare(pos, piece.value.size(), piece.value) == 0 &&
               match(index + 1, text, pos + piece.value.size());
      case Kind::absent:
        return text.find(piece.value, pos) == std::string::npos && match(index + 1, text, pos);
      case Kind::chars: {
        size_t end = pos;
        while (end < text.size() && piece.value.find(text[end]) != std::string::npos &&
               (piece.count == 0 || end - pos < static_cast<size_t>(piece.count))) {
          ++end;
        }
        if (piece.count > 0) {
          return end - pos == static_cast<size_t>(piece.count) && match(index + 1, text, end);
        }
        for (size_t stop = end; stop > pos; --stop) {
          if (match(index + 1, text, stop)) return true;
        }
        return false;
      }
      case Kind::any: {
        // Followed by a literal: try only the places where it occurs.
        if (index + 1 < m_pieces.size() && m_pieces[index + 1].kind == Kind::text &&
            !m_pieces[index + 1].value.empty()) {
          for (size_t at = text.find(m_pieces[index + 1].value, pos); at != std::string::npos;
               at = text.find(m_pieces[index + 1].value, at + 1)) {
            if (match(index + 1, text, at)) return true;
          }
          return false;
        }
        for (size_t at = pos; at <= text.size(); ++at) {
          if (match(index + 1, text, at)) return true;
        }
        return false;
      }
    }
    return false;
  }

  std::vector<Piece> m_pieces;
};

inline Pattern lit(const std::string& text) {
  Pattern p;
  p.m_pieces.push_back({Pattern::Kind::text, text, 0});
  return p;
}
inline Pattern any() {
  Pattern p;
  p.m_pieces.push_back({Pattern::Kind::any, "", 0});
  return p;
}
// count characters of set (0: one or more).
inline Pattern chars(const std::string& set, int count = 0) {
  Pattern p;
  p.m_pieces.push_back({Pattern::Kind::chars, set, count});
  return p;
}
inline Pattern digits(int count = 0) { return chars("0123456789", count); }
inline Pattern absent(const std::string& text) {
  Pattern p;
  p.m_pieces.push_back({Pattern::Kind::absent, text, 0});
  return p;
}

// One row of a whole-program table: arguments, files to create, expected
// standard output, standard error and status, and the files expected
// afterwards besides the ones created (exact contents; together with the
// created ones they must be all the files of the working directory).
// Where a text is not known to the last digit, out_match / err_match give
// a pattern that the whole stream must match instead of out / err, and
// file_match one per file.
struct CliCase {
  std::string name;
  std::vector<std::string> args;
  FileList files;
  std::string out;
  std::string err;
  int status = 0;
  FileList after = {};
  Pattern out_match = {};
  Pattern err_match = {};
  std::vector<std::pair<std::string, Pattern>> file_match = {};
};

inline std::ostream& operator<<(std::ostream& stream, const CliCase& row) {
  return stream << row.name;
}

// A file that must exist afterwards with any content.
const char* const any_content = "\x01<any content>\x01";

// Runs one row and describes every difference; an empty text means none.
// run, when not null, receives what the run printed and its status.
inline std::string check_case(const CliCase& row, RunResult* run = nullptr) {
  WorkDir dir;
  for (const auto& file : row.files) dir.write(file.first, file.second);
  const RunResult result = run_kirv(row.args, dir);
  if (run != nullptr) *run = result;
  std::ostringstream problems;
  if (result.status != row.status) {
    problems << "status " << result.status << ", expected " << row.status << "\n";
  }
  if (!row.out_match.empty()) {
    if (!row.out_match.matches(result.out)) {
      problems << "standard output:\n[" << result.out << "]\ndoes not match:\n["
               << row.out_match.describe() << "]\n";
    }
  } else if (result.out != row.out) {
    problems << "standard output:\n[" << result.out << "]\nexpected:\n[" << row.out << "]\n";
  }
  if (!row.err_match.empty()) {
    if (!row.err_match.matches(result.err)) {
      problems << "standard error:\n[" << result.err << "]\ndoes not match:\n["
               << row.err_match.describe() << "]\n";
    }
  } else if (result.err != row.err) {
    problems << "standard error:\n[" << result.err << "]\nexpected:\n[" << row.err << "]\n";
  }
  for (const auto& file : row.file_match) {
    if (!dir.exists(file.first)) {
      problems << "missing file " << file.first << "\n";
    } else if (!file.second.matches(dir.read(file.first))) {
      problems << "file " << file.first << ":\n[" << dir.read(file.first)
               << "]\ndoes not match:\n[" << file.second.describe() << "]\n";
    }
  }
  std::set<std::string> expected;
  for (const auto& file : row.files) expected.insert(file.first);
  for (const auto& file : row.file_match) expected.insert(file.first);
  for (const auto& file : row.after) {
    expected.insert(file.first);
    if (!dir.exists(file.first)) {
      problems << "missing file " << file.first << "\n";
    } else if (file.second != any_content && dir.read(file.first) != file.second) {
      problems << "file " << file.first << ":\n[" << dir.read(file.first) << "]\nexpected:\n["
               << file.second << "]\n";
    }
  }
  for (const std::string& name : dir.files()) {
    if (expected.count(name) == 0) problems << "unexpected file " << name << "\n";
  }
  for (const auto& file : row.files) {
    bool rewritten = false;
    for (const auto& later : row.after) rewritten = rewritten || later.first == file.first;
    if (!rewritten && dir.exists(file.first) && dir.read(file.first) != file.second) {
      problems << "input file " << file.first << " was changed\n";
    }
  }
  return problems.str();
}

// ---- Fixtures --------------------------------------------------------------

inline std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Pads a record to 80 columns and ends it.
inline std::string record(std::string text) {
  if (text.size() < 80) text.append(80 - text.size(), ' ');
  return text + "\n";
}

// HEADER with the classification in columns 11-50 and the code in 63-66.
inline std::string pdb_header(const std::string& id_code,
                              const std::string& classification = "TEST PROTEIN") {
  return record(format("HEADER    %-40.40s%-12s%-4.4s", classification.c_str(), "01-JAN-00",
                       id_code.c_str()));
}

// One ATOM record: atom name exactly 4 characters (" CA "), residue name 3.
inline std::string atom_line(int serial, const char* atom_name, const char* residue_name,
                             char chain, int residue_number, double x, double y, double z) {
  return record(format("ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00",
                       serial, atom_name, residue_name, chain, residue_number, x, y, z));
}

// One pocket ATOM record: the ATOM columns, occupancy, temperature factor and
// the pocket number right-aligned in columns 67-70.
inline std::string pocket_line(int serial, const char* atom_name, const char* residue_name,
                               char chain, int residue_number, double x, double y, double z,
                               int pocket) {
  return format("ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f%4d\n", serial,
                atom_name, residue_name, chain, residue_number, x, y, z, 1.0, 0.0, pocket);
}

// Point i of a smooth helix-like curve with about 3.8 Å between neighbours.
inline void curve_point(int i, double& x, double& y, double& z) {
  const double t = 1.7 * i;
  const double radius = 2.3 + 0.3 * std::sin(0.37 * i);
  x = radius * std::cos(t);
  y = radius * std::sin(t);
  z = 1.5 * i;
}

// Residue names cycled through the chains built below.
inline const char* residue_name_at(int i) {
  static const char* const names[] = {"ALA", "GLY", "LEU", "SER", "VAL", "ASP", "LYS", "PHE"};
  return names[i % 8];
}

// count residues of one chain, numbered from first, each with N, CA and C
// atoms; serial numbers start at serial and go on in the returned text.
inline std::string backbone_chain(char chain, int first, int count, int& serial,
                                  double shift = 0.0) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    curve_point(i, x, y, z);
    x += shift;
    const char* name = residue_name_at(i);
    text += atom_line(serial++, " N  ", name, chain, first + i, x - 0.5, y + 1.0, z - 0.3);
    text += atom_line(serial++, " CA ", name, chain, first + i, x, y, z);
    text += atom_line(serial++, " C  ", name, chain, first + i, x + 0.6, y - 0.9, z + 0.4);
  }
  return text;
}

// count alpha-carbon records of one chain numbered from first.
inline std::string ca_chain(char chain, int first, int count, double shift = 0.0) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    curve_point(i, x, y, z);
    text += atom_line(i + 1, " CA ", residue_name_at(i), chain, first + i, x + shift, y, z);
  }
  return text;
}

// The coordinate file that "extract" writes for the given rows.
inline std::string coordinate_file(const std::vector<std::vector<double>>& rows) {
  std::string text = format("%d\n", static_cast<int>(rows.size()));
  for (const auto& row : rows) text += format("%8.3f %8.3f %8.3f\n", row[0], row[1], row[2]);
  return text;
}

// A whole file: count residues of chain A with N, CA and C atoms, moved by
// shift along x, after the HEADER of code (none when code is empty), then
// END.
inline std::string backbone_protein(const std::string& code, double shift = 0.0,
                                    int count = 16) {
  int serial = 1;
  const std::string header = code.empty() ? "" : pdb_header(code);
  return header + backbone_chain('A', 1, count, serial, shift) + record("END");
}

// The warning for an input (what: "Chain" or "Pocket") too short for the
// local-structure weights.
inline std::string too_short_warning(const std::string& what, const std::string& input,
                                     int count) {
  return "WARNING: " + what + " " + input + " has only " + std::to_string(count) +
         (count == 1 ? " residue" : " residues") +
         ": too short for the local-structure weights, nothing may be aligned!\n";
}

// The coordinate file of residues [from, from + count) of ca_chain/backbone_chain.
inline std::string curve_coordinates(int from, int count, double shift = 0.0) {
  std::vector<std::vector<double>> rows;
  for (int i = from; i < from + count; ++i) {
    double x, y, z;
    curve_point(i, x, y, z);
    rows.push_back({x + shift, y, z});
  }
  return coordinate_file(rows);
}

}  // namespace kirv_test
