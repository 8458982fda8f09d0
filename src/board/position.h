// The position of one searcher: board, piece lists, and the stack of per-ply states.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "board/bitboard.h"
#include "board/types.h"

struct ScoredMove {
  Move move;
  int32_t value;
};
static_assert(sizeof(ScoredMove) == 8);

// Pieces changed by the last move, for the network's incremental update.
struct ChangedPieces {
  int32_t count;  // 0 after a null move, -1 for a position set up rather than reached by a move
  int32_t piece[3];
  int32_t from[3];  // SQ_NONE for a piece new on the board
  int32_t to[3];    // SQ_NONE for a piece that leaves the board
};

using PieceSquareStats = int16_t[16][64];  // [piece][square]

struct PlyState {
  // Head: everything that moves copy forward (pawnKey .. epSquare) plus key and checkers.
  Key pawnKey;
  uint64_t materialKey;
  Score psqScore;
  uint32_t pieceMaterial;
  uint8_t repetitionWindow;  // both counters stop at PLY_COUNTER_MAX instead of wrapping
  uint8_t halfmoveClock;
  uint8_t castlingRights;
  uint8_t captured;
  uint8_t epSquare;
  Key key;
  Bitboard checkers;

  // Search fields.
  Move* pv;
  PieceSquareStats* contTable;
  Move currentMove;
  Move excludedMove;
  Move killers[2];
  Value staticEval;
  int historyScore;
  int moveCount;
  bool pvFlag;
  bool ttFound;
  uint8_t ply;

  // Move-picker fields.
  uint8_t stage;
  uint8_t recaptureSquare;
  uint8_t mpPly;
  Move countermove;
  Depth depth;
  Move ttMove;
  Value threshold;
  Move mpKillers[2];
  ScoredMove* cur;
  ScoredMove* moveListEnd;
  ScoredMove* endBadCaptures;

  // Check information, recomputed for every new state.
  Bitboard kingBlockers[2];     // [colour]
  Bitboard kingPinners[2];      // [colour]
  Bitboard checkingSquares[7];  // [piece type]
  Square enemyKingSquare;

  // Network data.
  ChangedPieces changedPieces;
  bool accumulatorComputed;
  alignas(64) int16_t accumulator[2][256];  // [perspective][output]
};

// The fields copied by do_move (pawnKey up to epSquare) and the whole head (up to checkers).
constexpr size_t PLY_STATE_MOVE_COPY = offsetof(PlyState, epSquare) + 1;
constexpr size_t PLY_STATE_HEAD = offsetof(PlyState, checkers) + sizeof(Bitboard);

struct MaterialEntry;
struct PawnEntry;
struct RefreshCache;
struct RootMoves;

// Board part: copied as one block from the command loop's position into the searchers.
struct PositionBoard {
  PlyState* state;
  Bitboard piecesByType[7];   // [piece type], [0] = all pieces
  Bitboard piecesByColor[2];  // [colour]
  uint8_t sideToMove;
  bool isChess960;
  uint8_t board[64];                  // [square] -> piece
  uint8_t pieceSlotEnd[16];           // [piece]: 16 * piece + count
  uint8_t pieceSquares[256];          // [16 * piece + i]
  uint8_t squareSlot[64];             // [square] -> slot in pieceSquares
  uint8_t castlingMask[64];           // [square] -> rights lost by a move from or to it
  uint8_t castlingRook[16];           // [single right]
  Bitboard castlingClearSquares[16];  // [single right]
  Key rootKeyXor;
  uint16_t gamePlies;
  bool historyRepeats;
};

struct Position : PositionBoard {
  ScoredMove* moveBuffer;
  size_t moveBufferSize;
  RootMoves* rootMoves;
  PlyState* stateStack;   // first state, 64-byte aligned
  void* stateStackBlock;  // raw allocation of the stack
  size_t stateStackSize;

  // Search fields. The counters nodes, tbHits and bestMoveChanges are read (and bestMoveChanges
  // reset) by the main thread during the search: relaxed loads and stores (board/relaxed.h).
  uint64_t nodes;
  uint64_t tbHits;
  uint64_t ttHitRate;
  uint64_t bestMoveChanges;
  int selDepth;
  int nullMoveMinPly;
  uint8_t nullMoveColor;
  int pvIndex, pvGroupEnd;
  int rootDepth, completedDepth;
  Score contemptScore;
  std::atomic<uint8_t> timeCheckReload;
  int nodesToTimeCheck;

  // Per-thread tables, allocated zero-filled with the thread.
  MaterialEntry* materialTable;
  PawnEntry* pawnTable;
  int16_t (*butterflyHistory)[4096];     // [colour][from-to]
  int16_t (*earlyPlyHistory)[4096];      // [ply 0..3][from-to]
  int16_t (*captureHistory)[64][8];      // [piece][to][captured type]
  Move (*counterMoves)[64];              // [piece][to]
  PieceSquareStats* counterMoveHistory;  // [in check][capture][piece][to] tables, 4096 in all
  RefreshCache* refreshCache;            // the network's accumulators by king square; null: refresh from scratch

  // Thread fields.
  int action;
  int index;
  std::thread handle;
  std::mutex mutex;
  std::condition_variable condition;
};

// Accessors.
inline Color stm(const Position* pos) { return pos->sideToMove; }
inline Bitboard pieces(const Position* pos) { return pos->piecesByType[0]; }
inline Bitboard pieces_p(const Position* pos, PieceType pt) { return pos->piecesByType[pt]; }
inline Bitboard pieces_pp(const Position* pos, PieceType a, PieceType b) {
  return pos->piecesByType[a] | pos->piecesByType[b];
}
inline Bitboard pieces_c(const Position* pos, Color c) { return pos->piecesByColor[c]; }
inline Bitboard pieces_cp(const Position* pos, Color c, PieceType pt) {
  return pos->piecesByColor[c] & pos->piecesByType[pt];
}
inline Bitboard pieces_cpp(const Position* pos, Color c, PieceType a, PieceType b) {
  return pos->piecesByColor[c] & (pos->piecesByType[a] | pos->piecesByType[b]);
}
inline Piece piece_on(const Position* pos, Square s) { return pos->board[s]; }
inline Piece moved_piece(const Position* pos, Move m) { return pos->board[from_sq(m)]; }
inline int piece_count(const Position* pos, Piece pc) { return pos->pieceSlotEnd[pc] - 16 * pc; }
inline int piece_count_cp(const Position* pos, Color c, PieceType pt) { return piece_count(pos, make_piece(c, pt)); }
inline Square square_of(const Position* pos, Color c, PieceType pt) {
  return pos->pieceSquares[16 * make_piece(c, pt)];
}
inline Square king_square(const Position* pos, Color c) { return pos->pieceSquares[16 * make_piece(c, KING)]; }
inline const uint8_t* piece_list(const Position* pos, Piece pc) { return &pos->pieceSquares[16 * pc]; }
inline Bitboard checkers(const Position* pos) { return pos->state->checkers; }
inline Square ep_square(const Position* pos) { return pos->state->epSquare; }
inline bool is_capture(const Position* pos, Move m) {
  return (piece_on(pos, to_sq(m)) != NO_PIECE && type_of_move(m) != CASTLING) || type_of_move(m) == EN_PASSANT;
}
inline bool is_capture_or_promotion(const Position* pos, Move m) {
  return type_of_move(m) == NORMAL ? piece_on(pos, to_sq(m)) != NO_PIECE : type_of_move(m) != CASTLING;
}
inline Piece captured_piece(const Position* pos) { return pos->state->captured; }
inline uint32_t non_pawn_material_c(const Position* pos, Color c) {
  return c == WHITE ? (pos->state->pieceMaterial & 0xFFFF) : (pos->state->pieceMaterial >> 16);
}
inline uint32_t non_pawn_material(const Position* pos) {
  return (pos->state->pieceMaterial & 0xFFFF) + (pos->state->pieceMaterial >> 16);
}
inline bool can_castle(const Position* pos, int rights) { return pos->state->castlingRights & rights; }
inline bool opposite_bishops(const Position* pos) {
  return piece_count(pos, W_BISHOP) == 1 && piece_count(pos, B_BISHOP) == 1 &&
         opposite_colors(square_of(pos, WHITE, BISHOP), square_of(pos, BLACK, BISHOP));
}
inline bool pawn_passed(const Position* pos, Color c, Square s) {
  return !(pieces_cp(pos, c ^ 1, PAWN) & PassedPawnSpan[c][s]);
}

// All attackers of both colours of a square under an occupancy.
inline Bitboard attackers_to_occ(const Position* pos, Square s, Bitboard occupied) {
  return (PawnAttacks[BLACK][s] & pieces_cp(pos, WHITE, PAWN)) | (PawnAttacks[WHITE][s] & pieces_cp(pos, BLACK, PAWN)) |
         (PseudoAttacks[KNIGHT][s] & pieces_p(pos, KNIGHT)) |
         (attacks_bb_rook(s, occupied) & pieces_pp(pos, ROOK, QUEEN)) |
         (attacks_bb_bishop(s, occupied) & pieces_pp(pos, BISHOP, QUEEN)) |
         (PseudoAttacks[KING][s] & pieces_p(pos, KING));
}
inline Bitboard attackers_to(const Position* pos, Square s) { return attackers_to_occ(pos, s, pieces(pos)); }

// Set-up and text.
void pos_set(Position* pos, const char* fen, bool isChess960);
void pos_fen(const Position* pos, char* out);  // out holds at least 128 bytes
void pos_set_check_info(Position* pos);
Bitboard slider_blockers(const Position* pos, Bitboard sliders, Square s, Bitboard* pinners);

// Making and unmaking moves.
// The ply counters of a state are 8 bits wide and stop at their top: a game of thousands of plies
// without a capture or a pawn move stays past the fifty-move limit instead of wrapping below it.
constexpr int PLY_COUNTER_MAX = 255;
inline void count_ply(uint8_t* counter) {
  if (*counter < PLY_COUNTER_MAX) ++*counter;
}

void do_move(Position* pos, Move m, bool givesCheck);
void undo_move(Position* pos, Move m);
void do_null_move(Position* pos);
bool gives_check_special(const Position* pos, const PlyState* st, Move m);
Key key_after(const Position* pos, Move m);

// The cheap gives-check test, falling back on gives_check_special.
inline bool gives_check(const Position* pos, Move m) {
  const PlyState* st = pos->state;
  if (type_of_move(m) == NORMAL && !(st->kingBlockers[stm(pos) ^ 1] & pieces_c(pos, stm(pos))))
    return st->checkingSquares[type_of(piece_on(pos, from_sq(m)))] & sq_bb(to_sq(m));
  return gives_check_special(pos, st, m);
}

// Legality, static exchange and draws.
bool is_legal(const Position* pos, Move m);
bool is_pseudo_legal(const Position* pos, Move m);
bool see_test(const Position* pos, Move m, Value threshold);
bool is_draw(Position* pos);
// In check: whether some legal move escapes (the mate test of the fifty-move rule).
bool has_evasion(const Position* pos);
bool has_game_cycle(const Position* pos, int ply);
