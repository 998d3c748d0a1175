// Opening and closing of result files, with the checks every writer shares,
// and the line of any file, read or written, that cannot be opened.
#pragma once

#include <cstdio>
#include <string>

// Writes "Can not open the file: <path>" and an empty line, and ends the run
// with status 1 (end_run).
[[noreturn]] void refuse_unopened_file(const std::string& path);

// Opens path for writing; when that fails writes
// "Can not open the file: <path>" and an empty line, and ends the run with
// status 1 (end_run).
FILE* open_output_file(const std::string& path);

// Closes a file written by open_output_file; when any write or the close
// failed (a full disk, a file size limit, a device that refuses data)
// removes the file when it is a regular one (a device or a pipe stays),
// writes "Can not write the file: <path>" and an empty line, and ends the
// run with status 1 (end_run).
void close_output_file(FILE* stream, const std::string& path);
