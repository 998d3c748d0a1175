/*
 * Writes leveled messages. Each function returns at once unless the global level is at least its
 * own. It then writes an optional prefix, the formatted text and usually a newline: to standard
 * output for information lines, to standard error for all others. The level starts at information,
 * so verbose and debug lines appear only once set_debug_level raises it.
 */
#include "util/log.h"

#include <cstdarg>
#include <cstdio>

int debug_level = level_information;

void set_debug_level(int level) { debug_level = level; }

namespace {

// Level test first, then the prefix as raw bytes, the formatted text and
// the line end. Nothing is flushed.
void emit(FILE* stream, const char* prefix, unsigned prefix_length, bool newline,
          const char* format, va_list args) {
  if (prefix_length > 0) std::fwrite(prefix, 1, prefix_length, stream);
  std::vfprintf(stream, format, args);
  if (newline) std::fputc('\n', stream);
}

}  // namespace

// va_start names format, so every function using this macro must call its format parameter exactly
// that.
#define KIRV_LOG_BODY(level, stream, prefix, length, newline) \
  if (debug_level < (level)) return;                         \
  va_list args;                                              \
  va_start(args, format);                                    \
  emit(stream, prefix, length, newline, format, args);       \
  va_end(args)

// Each length counts the prefix's bytes without the terminator: 7 for "ERROR: ".
void log_error(const char* format, ...) { KIRV_LOG_BODY(level_error, stderr, "ERROR: ", 7, true); }
void log_warning(const char* format, ...) { KIRV_LOG_BODY(level_warning, stderr, "WARNING: ", 9, true); }
void log_info(const char* format, ...) { KIRV_LOG_BODY(level_information, stdout, "", 0, true); }
void log_verbose(const char* format, ...) { KIRV_LOG_BODY(level_verbose, stderr, "", 0, true); }
void log_debug(const char* format, ...) { KIRV_LOG_BODY(level_debug, stderr, "", 0, true); }
void log_at_level(int level, const char* format, ...) { KIRV_LOG_BODY(level, stderr, "", 0, true); }
void log_at_level_raw(int level, const char* format, ...) { KIRV_LOG_BODY(level, stderr, "", 0, false); }

void log_progress(const char* format, ...) {
  if (debug_level < level_verbose) return;
  va_list args;
  va_start(args, format);
  emit(stderr, "", 0, false, format, args);
  va_end(args);
  // The spaces blank what a longer earlier progress text left, and the carriage return lets the
  // next text overwrite this line.
  log_at_level_raw(level_verbose, "%s", "               \r");
}
