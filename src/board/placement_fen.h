// FEN of a made-up placement: a letter per square, no castling rights, no en passant square.
// Table generation, its checks and tests describe positions this way before there is a Position.
#pragma once

#include <span>
#include <string>

#include "board/types.h"

// letters: [square] FEN letter of the piece there, 0 for an empty square.
std::string placement_fen(std::span<const char, 64> letters, Color stm);
