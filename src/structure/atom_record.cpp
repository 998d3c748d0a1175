/*
 * Builds a blank coordinate record, and converts serial numbers between integers and the
 * five-character hybrid-36 form; decoding and encoding share the offsets of the two letter ranges.
 */
#include "structure/atom_record.h"

AtomRecord::AtomRecord()
    : m_serial(0),
      m_atom_name{},
      m_residue_name{},
      m_chain_id(' '),
      m_alt_loc(' '),
      m_insertion_code(' '),
      m_occupancy{' ', ' ', ' ', ' ', ' ', ' ', '\0'},
      m_temperature_factor{' ', ' ', ' ', ' ', ' ', ' ', '\0'},
      m_pocket_id(0),
      m_residue_number(0),
      m_x(0.0),
      m_y(0.0),
      m_z(0.0) {}

namespace {

constexpr int32_t kCapitalsFirst = hybrid36_first;
// The small-letter range starts after the 26 * 36^4 numbers of the capital range, "A0000" to
// "ZZZZZ".
constexpr int32_t kSmallFirst = hybrid36_first + 26 * 36 * 36 * 36 * 36;

// The digit of c in base 36 with the letters of one case, or -1.
int digit36(char c, char letter_a) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= letter_a && c <= letter_a + 25) return c - letter_a + 10;
  return -1;
}

}  // namespace

bool decode_hybrid36(const char* text, int32_t* value) {
  char letter_a;
  int32_t first;
  if (text[0] >= 'A' && text[0] <= 'Z') {
    letter_a = 'A';
    first = kCapitalsFirst;
  } else if (text[0] >= 'a' && text[0] <= 'z') {
    letter_a = 'a';
    first = kSmallFirst;
  } else {
    return false;
  }
  int32_t number = 0;
  // Reads exactly five characters; a letter of the other case anywhere in them stops the loop with
  // false, so "A00b0" is refused.
  for (int i = 0; i < 5; ++i) {
    const int digit = digit36(text[i], letter_a);
    if (digit < 0) return false;
    number = number * 36 + digit;
  }
  // "A0000" and "a0000" are 10 * 36^4 in base 36.
  *value = number - 10 * 36 * 36 * 36 * 36 + first;
  return true;
}

void encode_hybrid36(int32_t value, char (&text)[6]) {
  // Example: 100000 gives number 10 * 36^4, whose base-36 digits are 10, 0, 0, 0, 0, written
  // "A0000".
  const char letter_a = value < kSmallFirst ? 'A' : 'a';
  int32_t number = value - (value < kSmallFirst ? kCapitalsFirst : kSmallFirst) +
                   10 * 36 * 36 * 36 * 36;
  for (int i = 4; i >= 0; --i) {
    const int digit = number % 36;
    text[i] = static_cast<char>(digit < 10 ? '0' + digit : letter_a + digit - 10);
    number /= 36;
  }
  text[5] = '\0';
}
