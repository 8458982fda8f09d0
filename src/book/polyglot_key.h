// The Polyglot position key, the hash every Polyglot opening book is sorted by.
#pragma once

#include "board/position.h"

// The published Random64 table: [0, 768) pieces, [768, 772) castling, [772, 780) en passant, [780] side.
extern const Key PG[781];

// Key of the position as Polyglot books know it. The board's en-passant square is set only when
// a pawn of the side to move can capture there, which is exactly when Polyglot hashes the file.
Key polyglot_key(const Position* pos);
