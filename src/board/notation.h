// Text formats shared by every output path: scores, squares, moves, and input echoed back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "board/types.h"

// "cp N" or "mate N"; buf holds at least 16 bytes.
char* uci_value(char* buf, Value v);
// Two characters such as "e4"; buf holds at least 3 bytes.
char* uci_square(char* buf, Square s);
// "(none)", "0000" or the move text; buf holds at least 6 bytes.
const char* uci_move(char* buf, Move m, bool chess960);

// Input text as it may be echoed in a reply: control characters and bytes that are not UTF-8 become
// '?', and text beyond `limit` bytes is cut and ends in "...". An interface or a terminal then never
// receives escape sequences, broken characters or a line of a megabyte.
std::string printable_text(std::string_view text, size_t limit = 200);
