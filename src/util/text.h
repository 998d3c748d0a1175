// Small text helpers used by the input parsing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void split_string(std::vector<std::string>& fields, const std::string& text,
                  const std::string& delimiters, bool keep_empty);
int32_t string_to_int(const std::string& text);
// True when text is an optional "-" and one or more decimal digits whose
// value lies in the range of int32_t (string_to_int then reads it exactly).
bool is_int32_text(const std::string& text);
void replace_all(std::string& text, const std::string& from, const std::string& to);
std::string int_to_string(int value);
// True for the bytes of printable ASCII, blank to '~' (0x20-0x7e).
bool is_printable_byte(char c);
// Text read from a file, fit to be quoted in a message line: every byte
// outside printable ASCII (a control byte, DEL, a byte of 128 or more) is
// shown as \xHH with two lower-case hexadecimal digits; the rest stays.
std::string printable_text(const std::string& text);
// The same for one byte, such as a chain identifier.
std::string printable_text(char byte);
