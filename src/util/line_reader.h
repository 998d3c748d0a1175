// Input text files read line by line, shared by the structure, pocket and
// solution readers (and, whole, by the configuration file).
//
// A TextFile is opened on a path (a plain file, a pipe or a process
// substitution alike) and reads it through a stream of its own that never
// hands out a NUL byte: the stream ends right before the first one, and
// the file remembers the line that holds it. A file holding a NUL byte is
// not a text file; its readers refuse it when their reading reaches that
// point (see read_line). Lines are counted from 1.
//
// A read of the file that fails (any error but EINTR, which is tried
// again; EAGAIN fails too) ends the run: the stream fails from then on, and
// read_line, and end_run_if_read_failed after reads of the stream itself,
// write "Can not read the file <path>: <reason>!" and an empty line and end
// the run with status 1. A failed read is never taken for the end of the
// file, nor the data before it for a whole line.
#pragma once

#include <cstdio>
#include <string>

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Opens path for reading; false, with errno, when it cannot be opened. A
  // folder opens. A path that names a descriptor that was not open when the
  // run started (/dev/stdin of a run started with <&-) cannot be opened
  // (EBADF), nor one whose look failed (EIO), nor a file that cannot be
  // looked at once open (the errno of fstat).
  bool open(const std::string& path);
  void close();
  bool is_folder() const { return m_folder; }

  // The stream, for reads of free layout between lines; after them (getc,
  // fread, and whatever reads for them), end_run_if_read_failed must be
  // called before anything that was read is used.
  FILE* stream() const { return m_stream; }

  // When a read of the stream has failed, closes the file, writes the
  // error line and ends the run with status 1; else does nothing.
  void end_run_if_read_failed();

  enum class Read { line, end, nul };

  // Reads one line into buffer, as fgets with 100 bytes reads it: at most
  // 99 characters, the line break included when it fits, and the
  // terminator; length is its number of characters. The rest of a longer
  // line is passed over, so the next read starts on the next line. Gives
  // end at the end of the file, and nul when the line (or the rest passed
  // over) reaches a NUL byte: the line is then not a line of text. A read
  // that fails ends the run (see end_run_if_read_failed), even when it
  // fails after a part of the line was read.
  Read read_line(char (&buffer)[100], int* length);

  // Lines given by read_line so far: the number of the last one.
  long line_number() const { return m_line_number; }
  // The line of the first NUL byte, once the stream has met it (else 0);
  // the stream may meet it before its reader does.
  long nul_line() const { return m_source.nul_line; }
  bool met_nul() const { return m_source.nul_line > 0; }

  // The stream's side: the descriptor, the count of line breaks handed
  // out so far, the line of the first NUL byte and the errno of the first
  // read that failed (else 0). After a NUL byte the source gives the end of
  // the file, after a failed read it fails with the same errno: no byte is
  // read past either, so a file meets at most one of them.
  struct Source {
    int fd = -1;
    long breaks = 0;
    long nul_line = 0;
    int read_error = 0;
  };

 private:
  FILE* m_stream = nullptr;
  Source m_source;
  std::string m_path;
  bool m_folder = false;
  long m_line_number = 0;
};

// Opens path as an input file of the readers; when it cannot be opened
// writes "Can not open the file: <path>" and an empty line, and when it is
// a folder "Can not read the file <path>: it is a folder!", and ends the run
// with status 1.
void open_input_file(TextFile& file, const std::string& path);

// "Can not read the file <path>: line <n> holds a NUL byte, it is not a text
// file!", then the run ends with status 1. The file is closed first.
[[noreturn]] void refuse_nul_byte(TextFile& file, const std::string& path);
