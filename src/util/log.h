// Leveled message log driven by one global debug level.
#pragma once

extern int debug_level;

constexpr int level_error = 1;
constexpr int level_warning = 2;
constexpr int level_information = 3;
constexpr int level_verbose = 4;
constexpr int level_debug = 5;

void set_debug_level(int level);

#define KIRV_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Errors ("ERROR: "), warnings ("WARNING: "), verbose and debug lines go to
// standard error, information lines to standard output; each call adds one
// newline. Texts from outside must travel as the argument of "%s".
void log_error(const char* format, ...) KIRV_PRINTF(1, 2);
void log_warning(const char* format, ...) KIRV_PRINTF(1, 2);
void log_info(const char* format, ...) KIRV_PRINTF(1, 2);
void log_verbose(const char* format, ...) KIRV_PRINTF(1, 2);
void log_debug(const char* format, ...) KIRV_PRINTF(1, 2);

void log_at_level(int level, const char* format, ...) KIRV_PRINTF(2, 3);
void log_at_level_raw(int level, const char* format, ...) KIRV_PRINTF(2, 3);
void log_progress(const char* format, ...) KIRV_PRINTF(1, 2);
