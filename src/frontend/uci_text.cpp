/*
 * Turns one token into a signed 64-bit integer, digit by digit, clamping instead of overflowing.
 */
#include "frontend/uci_text.h"

bool parse_integer(std::string_view text, int64_t* value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  constexpr uint64_t Limit = uint64_t(INT64_MAX);
  for (; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    const uint64_t digit = uint64_t(text[i] - '0');
    // Checking before multiplying avoids wraparound; once clamped, later digits keep it at Limit.
    magnitude = magnitude > (Limit - digit) / 10 ? Limit : magnitude * 10 + digit;
  }
  *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}
