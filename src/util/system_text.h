// Text files that the system makes (/proc/self/fdinfo/N, /proc/self/uid_map),
// read whole.
#pragma once

#include <string>
#include <vector>

// The lines of the file at path, without their line breaks, read from its
// start with read() (such a file need not allow a read at an offset);
// false with errno where it cannot be opened or a read fails.
bool read_system_lines(const std::string& path, std::vector<std::string>* lines);
