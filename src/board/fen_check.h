// Rejects FEN texts that no legal game can reach in ways the engine cannot work with.
#pragma once

// nullptr when the FEN is usable, else a short reason ("no white king", ...).
const char* fen_problem(const char* fen);
