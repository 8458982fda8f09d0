// Numbers in command words.
#include "frontend/uci_text.h"

#include <gtest/gtest.h>

namespace {

// Feeds parse_integer a table of strings and checks both its result and its output: partial
// numbers, a lone sign and a leading space fail.
TEST(UciText, WholeTokensAreIntegers) {
  struct Case {
    const char* text;
    bool ok;
    // Negative overflow clamps to -INT64_MAX, one above INT64_MIN.
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-17", true, -17},
      {"+8", true, 8},
      {"9223372036854775807", true, INT64_MAX},
      {"99999999999999999999", true, INT64_MAX},  // saturates
      {"-99999999999999999999", true, -INT64_MAX},
      {"", false, 0},
      {"-", false, 0},
      {"12x", false, 0},
      {"x12", false, 0},
      {" 5", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects this value, so finding it afterwards proves a rejected text left the output
    // untouched.
    int64_t v = -12345;
    EXPECT_EQ(parse_integer(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -12345) << c.text;
  }
}

}  // namespace
