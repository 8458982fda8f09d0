// Text formats shared by every output path: scores, squares, moves, the clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "board/types.h"

// "cp N" or "mate N"; buf holds at least 16 bytes.
char* uci_value(char* buf, Value v);
// Two characters such as "e4"; buf holds at least 3 bytes.
char* uci_square(char* buf, Square s);
// "(none)", "0000" or the move text; buf holds at least 6 bytes.
const char* uci_move(char* buf, Move m, bool chess960);

// Reads a whole token as a decimal integer with an optional sign, saturating at the 64-bit range;
// false (and *value untouched) for anything else, including an empty token and trailing text.
bool parse_integer(std::string_view text, int64_t* value);

// Wall-clock milliseconds from the time-of-day clock.
int64_t time_now_ms();
