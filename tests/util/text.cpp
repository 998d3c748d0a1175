/*
 * Table-driven checks of the string helpers: splitting at delimiter characters, reading and
 * writing 32-bit integers, replacing every occurrence of a substring, and showing bytes outside
 * printable ASCII by their hexadecimal code. Several tests tie two helpers together. They read
 * int_to_string's output back with string_to_int, accept only the texts that string_to_int reads
 * exactly, and decode printable_text's codes back to the original bytes.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

// One split_string call and the field list it must produce.
struct SplitCase {
  std::string text;
  std::string delimiters;
  bool keep_empty;
  Fields expected;
};

TEST(SplitString, CutsAtEveryDelimiterCharacter) {
  const SplitCase cases[] = {
      // Empty fields kept: n delimiters always give n + 1 fields.
      {"1dhf:a:20:120", ":", true, {"1dhf", "a", "20", "120"}},
      {"1dhf::20", ":", true, {"1dhf", "", "20"}},
      {"1dhf:a:", ":", true, {"1dhf", "a", ""}},
      {":a", ":", true, {"", "a"}},
      {"::", ":", true, {"", "", ""}},
      {"", ":", true, {""}},
      {"8dfr", ":", true, {"8dfr"}},
      // Empty fields dropped, except one at the very beginning.
      {"a::b", ":", false, {"a", "b"}},
      {"a:", ":", false, {"a"}},
      {"a:::", ":", false, {"a"}},
      {":a", ":", false, {"", "a"}},
      {":::a:b", ":", false, {"", "a", "b"}},
      {":", ":", false, {""}},
      {"", ":", false, {""}},
      // Several delimiter characters; none at all.
      {"a#b:c", ":#", true, {"a", "b", "c"}},
      {"a#b:c", ":#", false, {"a", "b", "c"}},
      {"a:b", "", true, {"a:b"}},
      {"a:b", "", false, {"a:b"}},
  };
  for (const SplitCase& c : cases) {
    Fields fields;
    split_string(fields, c.text, c.delimiters, c.keep_empty);
    EXPECT_EQ(fields, c.expected) << "text \"" << c.text << "\" delimiters \"" << c.delimiters
                                  << "\" keep_empty " << c.keep_empty;
  }
}

// split_string clears the output list before filling it, so leftover fields never survive a call.
TEST(SplitString, EmptiesTheListFirst) {
  Fields fields = {"old", "fields", "here"};
  split_string(fields, "x:y", ":", true);
  EXPECT_EQ(fields, (Fields{"x", "y"}));
}

// string_to_int takes every character as the digit c - '0' and multiplies by ten in 32-bit
// arithmetic. For "12a" that is 1*10 + 2 = 12, then 12*10 + 49 = 169. For "--2" the second '-'
// counts -3, giving -3*10 + 2 = -28, which is negated to 28.
TEST(StringToInt, CountsEveryCharacterAsADigit) {
  const struct {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"120", 120},
      {"-17", -17},
      {"007", 7},
      {"", 0},
      {"-", 0},
      {"12a", 169},        // 'a' counts 49
      {"+5", -45},         // '+' counts -5
      {" 5", -155},        // a blank counts -16
      {"1-2", 72},         // a second '-' counts -3
      {"--2", 28},         // only the first '-' is a sign
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},  // wraps as 32-bit two's complement
      {"4294967297", 1},
      {"\xff", -49},       // the byte counts as a signed character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_to_int(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

// Where a text passes, string_to_int reads exactly the number it shows.
TEST(IsInt32Text, OptionalMinusAndDigitsInTheRangeOfInt) {
  // Leading zeros pass, so the check is on the value and not the length; "4294967298" fails,
  // though string_to_int would wrap it to 2.
  const struct {
    std::string text;
    bool passes;
  } cases[] = {
      {"0", true},           {"120", true},          {"-17", true},         {"007", true},
      {"-0", true},          {"2147483647", true},   {"-2147483648", true},
      {"0000000000002147483647", true},
      {"", false},           {"-", false},           {"+5", false},         {" 5", false},
      {"5 ", false},         {"1x", false},          {"x", false},          {"--1", false},
      {"1-", false},         {"2147483648", false},  {"-2147483649", false},
      {"4294967298", false}, {"99999999999999999999999", false},       {"1.0", false},
      {"\xd9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_int32_text(c.text), c.passes) << "[" << c.text << "]";
    if (c.passes) {
      // std::stoll reads into 64 bits, so any passing text that string_to_int wrapped would show
      // up as a mismatch here.
      EXPECT_EQ(string_to_int(c.text), std::stoll(c.text)) << c.text;
    }
  }
}

// Replacing resumes after the inserted text, so "a" to "aa" on "aaa" ends with six a's instead of
// looping, and matches never overlap: "aaaa" with "aa" gives exactly two.
TEST(ReplaceAll, ContinuesBehindTheInsertedText) {
  const struct {
    std::string text, from, to, expected;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "b", "bb"},
      {"banana", "x", "y", "banana"},
      {"banana", "a", "", "bnn"},
      {"../xA.d", "/", "_", ".._xA.d"},
      {"", "a", "b", ""},
      {"abcabc", "abc", "abcabc", "abcabcabcabc"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text << ": " << c.from << " -> " << c.to;
  }
}

TEST(IntToString, WritesDecimalDigits) {
  EXPECT_EQ(int_to_string(0), "0");
  EXPECT_EQ(int_to_string(120), "120");
  EXPECT_EQ(int_to_string(-45), "-45");
  EXPECT_EQ(int_to_string(INT_MAX), "2147483647");
  EXPECT_EQ(int_to_string(INT_MIN), "-2147483648");
  EXPECT_EQ(int_to_string(-1), "-1");
  EXPECT_EQ(int_to_string(1000000), "1000000");
}

TEST(IntToString, ReadsBackThroughStringToInt) {
  for (int value : {0, 1, -1, 9, 10, -10, 99, 12345, -98765, INT_MAX, INT_MIN}) {
    EXPECT_EQ(string_to_int(int_to_string(value)), value);
  }
}

// Every byte outside printable ASCII becomes four characters; the result
// holds printable ASCII only, and decoding the codes gives the text back.
TEST(PrintableText, ShowsEveryByteOutsidePrintableAsciiByItsCode) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"", ""},
      {" 12.5 abc~", " 12.5 abc~"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r\x7f", "\\x09\\x0a\\x0d\\x7f"},
      {"\xc3\xa9\xff\x80", "\\xc3\\xa9\\xff\\x80"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.shown;

  // All 256 byte values in ascending order, NUL included.
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string shown = printable_text(every_byte);
  std::string decoded;
  for (size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    ASSERT_TRUE(c >= 0x20 && c < 0x7f) << i;
    // A backslash is not escaped, but here byte 0x5c is followed by 0x5d and never by 'x', so
    // every "\x" in the output starts a code.
    if (shown.compare(i, 2, "\\x") == 0) {
      decoded += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      // Together with the loop's own step, this skips all four characters of the code.
      i += 3;
    } else {
      decoded += shown[i];
    }
  }
  EXPECT_EQ(decoded, every_byte);
}

// The one-byte form, for a chain identifier: the byte itself when it is
// printable ASCII, else its code; a byte past 0x7f is no negative number.
TEST(PrintableText, ShowsOneByteAsItselfOrByItsCode) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool printable = b >= 0x20 && b <= 0x7e;
    char code[8];
    // Formatting the int b rather than the char gives two hex digits for every byte, so 255
    // becomes \xff.
    std::snprintf(code, sizeof code, "\\x%02x", b);
    EXPECT_EQ(is_printable_byte(c), printable) << b;
    EXPECT_EQ(printable_text(c), printable ? std::string(1, c) : std::string(code)) << b;
  }
}

}  // namespace
