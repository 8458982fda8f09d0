// The UCI command loop and the commands it owns.
#pragma once

#include "board/position.h"

// Runs until quit or end of input; with arguments, runs them as one command and returns.
void uci_loop(int argc, char** argv);

// Sets up a position from the text after "position"; false (and the previous position stays)
// when the text names no usable position.
bool position(Position* pos, char* str);

// The FEN a `position` text names, as `position` reads it: cut to 127 characters, blanks collapsed;
// the move list (or nullptr) in *moves. Returns why it is unusable ("" for text that names no
// position), or nullptr.
const char* position_fen(char* str, char fen[128], char** moves);

// The board dump of `d`, the banner and the build description.
void print_pos(Position* pos);
void print_engine_info(bool toUci);
void print_compiler_info();

// Reads one line from a stream into a growing buffer; an empty read (end of input) gives
// false. The trailing newline is removed.
bool read_line(FILE* in, char** buf, size_t* size);
