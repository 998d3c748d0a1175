/*
 * Text helpers for the input parsing: splitting at any of a set of delimiter bytes, reading and
 * checking 32-bit decimal integers, replacing substrings, printing integers, and escaping bytes
 * for messages.
 */
#include "util/text.h"

// With "," as delimiters, "a,,b," gives "a", "", "b", "" when keep_empty is set and "a", "b"
// otherwise; a leading delimiter still yields an empty first field, and empty text yields one
// empty field.
void split_string(std::vector<std::string>& fields, const std::string& text,
                  const std::string& delimiters, bool keep_empty) {
  fields.clear();
  std::string::size_type pos = 0;
  for (;;) {
    const std::string::size_type hit = text.find_first_of(delimiters, pos);
    if (hit == std::string::npos) break;
    fields.push_back(text.substr(pos, hit - pos));
    if (keep_empty) {
      pos = hit + 1;
    } else {
      pos = text.find_first_not_of(delimiters, hit);
      if (pos == std::string::npos) return;
    }
  }
  fields.push_back(text.substr(pos));
}

int32_t string_to_int(const std::string& text) {
  std::string::size_type i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // Every character counts as a digit; the sum wraps as 32-bit two's
  // complement, computed unsigned to keep the wrap defined.
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = static_cast<signed char>(text[i]) - '0';
    value = value * 10u + static_cast<uint32_t>(digit);
  }
  // For "-5" the value 5 becomes 2^32 - 5, which reads back as -5 in int32_t.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

bool is_int32_text(const std::string& text) {
  std::string::size_type i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size()) return false;
  // The magnitude stops growing past the largest one in range.
  const uint64_t past = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Capping the growth at past keeps magnitude at most 10 * 2^31 + 9, well within uint64_t,
    // however many digits follow.
    if (magnitude <= past) magnitude = magnitude * 10u + static_cast<uint64_t>(text[i] - '0');
  }
  // "-2147483648" reaches exactly past and passes; "2147483648" reaches past and fails.
  return magnitude <= (negative ? past : past - 1);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;  // nothing to search for
  std::string::size_type pos = 0;
  for (;;) {
    const std::string::size_type hit = text.find(from, pos);
    if (hit == std::string::npos) return;
    text.replace(hit, from.size(), to);
    // Skipping past the inserted text keeps a replacement that contains from, such as "a" by "aa",
    // from being searched again.
    pos = hit + to.size();
  }
}

std::string int_to_string(int value) {
  if (value == 0) return "0";
  // Work on the magnitude as unsigned so that the most negative value has one.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  std::string digits;
  while (magnitude > 0) {
    // For -120 the magnitude 120 builds "0", then "20", then "120", and the sign makes "-120".
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10u));
    magnitude /= 10u;
  }
  if (value < 0) digits.insert(digits.begin(), '-');
  return digits;
}

bool is_printable_byte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7f;
}

std::string printable_text(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (is_printable_byte(c)) {
      out += c;
    } else {
      out += "\\x";
      // Byte 0xff becomes "\xff", the high half first and then the low half.
      out += hex[byte >> 4];
      out += hex[byte & 0x0f];
    }
  }
  return out;
}

std::string printable_text(char byte) { return printable_text(std::string(1, byte)); }
