#include "util/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/log.h"
#include "util/output_file.h"
#include "util/output_place.h"
#include "util/run_end.h"
#include "util/run_files.h"
#include "util/standard_streams.h"

namespace {

ssize_t read_source(void* cookie, char* buffer, size_t size) {
  TextFile::Source& source = *static_cast<TextFile::Source*>(cookie);
  // The stream's own error flag is not kept from one read to the next, and
  // a later read could succeed: the source keeps failing instead, so no
  // reader can read on past the bytes that were lost.
  if (source.read_error != 0) {
    errno = source.read_error;
    return -1;
  }
  if (source.nul_line > 0) return 0;
  ssize_t count;
  do {
    count = ::read(source.fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    source.read_error = errno != 0 ? errno : EIO;
    return -1;
  }
  if (count == 0) return 0;
  const char* end = buffer + count;
  const char* nul = static_cast<const char*>(std::memchr(buffer, '\0', static_cast<size_t>(count)));
  if (nul != nullptr) end = nul;
  source.breaks += std::count(static_cast<const char*>(buffer), end, '\n');
  if (nul != nullptr) {
    source.nul_line = source.breaks + 1;
    return nul - buffer;
  }
  return count;
}

int close_source(void* cookie) {
  TextFile::Source& source = *static_cast<TextFile::Source*>(cookie);
  const int status = ::close(source.fd);
  source.fd = -1;
  return status;
}

}  // namespace

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& path) {
  close();
  m_source = Source();
  m_path = path;
  m_folder = false;
  m_line_number = 0;
  // A descriptor that was not open when the run started (standard input
  // closed, <&-, where the run holds a stand-in of its own) is none that
  // the caller handed over: nothing of the caller's can be read there.
  const int named = descriptor_named_by(path);
  if (named == -2 || (named >= 0 && !is_inherited_descriptor(named))) {
    errno = named == -2 ? EIO : EBADF;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file that cannot be looked at could be any file, an output among
  // them: it is not opened.
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  m_folder = S_ISDIR(info.st_mode);
  // No output of the run may be this file from now on.
  if (RunFiles* run = RunFiles::current()) run->note_read(path, fd, info);
  m_source.fd = fd;
  cookie_io_functions_t io = {read_source, nullptr, nullptr, close_source};
  m_stream = ::fopencookie(&m_source, "r", io);
  if (m_stream == nullptr) {
    ::close(fd);
    m_source.fd = -1;
    return false;
  }
  return true;
}

void TextFile::close() {
  if (m_stream != nullptr) std::fclose(m_stream);
  m_stream = nullptr;
}

void TextFile::end_run_if_read_failed() {
  const int error = m_source.read_error;
  if (error == 0) return;
  close();
  log_error("Can not read the file %s: %s!\n", m_path.c_str(), std::strerror(error));
  end_run(1);
}

TextFile::Read TextFile::read_line(char (&buffer)[100], int* length) {
  *length = 0;
  // fgets may give the part of a line read before a failed read, or
  // nothing for it: either way the run ends here.
  const char* const got = std::fgets(buffer, sizeof buffer, m_stream);
  end_run_if_read_failed();
  if (got == nullptr) {
    buffer[0] = '\0';
    return m_source.nul_line > 0 ? Read::nul : Read::end;
  }
  // The stream holds no NUL byte, so the line ends at the terminator.
  const int count = static_cast<int>(std::strlen(buffer));
  *length = count;
  if (buffer[count - 1] != '\n') {
    if (count == static_cast<int>(sizeof buffer) - 1) {
      int c;
      do {
        c = std::getc(m_stream);
      } while (c != EOF && c != '\n');
      end_run_if_read_failed();
    }
    // A line that ends without its line break ends at the end of the
    // stream, which is either the end of the file or a NUL byte (the
    // source may have met one further on already).
    if (std::feof(m_stream) && m_source.nul_line > 0) return Read::nul;
  }
  ++m_line_number;
  return Read::line;
}

void open_input_file(TextFile& file, const std::string& path) {
  if (!file.open(path)) refuse_unopened_file(path);
  if (file.is_folder()) {
    file.close();
    log_error("Can not read the file %s: it is a folder!", path.c_str());
    end_run(1);
  }
}

void refuse_nul_byte(TextFile& file, const std::string& path) {
  const long line = file.nul_line();
  file.close();
  log_error("Can not read the file %s: line %ld holds a NUL byte, it is not a text file!",
            path.c_str(), line);
  end_run(1);
}
