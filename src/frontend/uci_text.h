// The command loop's reading of words and numbers.
#pragma once

#include <cstdint>
#include <string_view>

// The separators of command words: space and tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads a whole token as a decimal integer with an optional sign, saturating at the 64-bit range;
// false (and *value untouched) for anything else, including an empty token and trailing text.
bool parse_integer(std::string_view text, int64_t* value);
