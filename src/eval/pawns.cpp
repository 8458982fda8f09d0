// Pawn entries: structure score, passed pawns and pawn attack sets; the king shelter on demand.
#include "eval/pawns.h"

#include <algorithm>

#include "board/bitboard.h"

namespace {

constexpr Score Isolated = make_score(5, 17);
constexpr Score WeakUnopposed = make_score(15, 25);
constexpr Score Backward = make_score(8, 27);
constexpr Score Doubled = make_score(11, 55);
constexpr Score WeakLever = make_score(2, 54);

constexpr int Connected[8] = {0, 7, 8, 11, 24, 45, 85, 0};                  // [relative rank]
constexpr Score BlockedPawn[2] = {make_score(-13, -4), make_score(-4, 3)};  // [relative rank - 4]

// Shelter of our pawns in front of the king and storm of theirs, [edge distance][relative rank], mg only.
constexpr int ShelterStrength[4][8] = {
    {-6, 81, 93, 58, 39, 18, 25, 0},
    {-43, 61, 35, -49, -29, -11, -63, 0},
    {-10, 75, 23, -2, 32, 3, -45, 0},
    {-39, -13, -29, -52, -48, -67, -166, 0},
};
constexpr int UnblockedStorm[4][8] = {
    {85, -289, -166, 97, 50, 45, 50, 0},
    {46, -25, 122, 45, 37, -10, 20, 0},
    {-6, 51, 168, 34, -2, -22, -14, 0},
    {-15, -11, 101, 4, 11, -15, -29, 0},
};
constexpr Score BlockedStorm[8] = {make_score(0, 0),   make_score(0, 0),  make_score(76, 78), make_score(-10, 15),
                                   make_score(-7, 10), make_score(-4, 6), make_score(-1, 2),  make_score(0, 0)};

inline Bitboard forward_shift(Color c, Bitboard b) { return c == WHITE ? shift_up(b) : shift_down(b); }
inline int edge_distance(int file) { return std::min(file, 7 - file); }

// The pawn of b nearest to c's back rank.
inline Square backmost(Color c, Bitboard b) { return c == WHITE ? lsb(b) : msb(b); }

// Score of Us's pawns; fills Us's sets of the entry and returns Us's share of blockedCount.
Score evaluate_pawns(const Position* pos, PawnEntry* e, Color Us, int* blockedShare) {
  const Color Them = Us ^ 1;
  const int Up = pawn_push(Us);
  const Bitboard ourPawns = pieces_cp(pos, Us, PAWN);
  const Bitboard theirPawns = pieces_cp(pos, Them, PAWN);
  const Bitboard doubleAttackThem = pawn_double_attacks_bb(Them, theirPawns);

  e->passed[Us] = 0;
  e->semiOpenFiles[Us] = 0xFF;
  e->attacks[Us] = e->attackSpan[Us] = pawn_attacks_bb(Us, ourPawns);
  e->pawnsOnColor[Us][0] = uint8_t(popcount(ourPawns & ~DarkSquares));
  e->pawnsOnColor[Us][1] = uint8_t(popcount(ourPawns & DarkSquares));
  *blockedShare = popcount(forward_shift(Us, ourPawns) & (theirPawns | doubleAttackThem));

  Score score = SCORE_ZERO;
  const uint8_t* list = piece_list(pos, make_piece(Us, PAWN));
  for (int i = 0, n = piece_count_cp(pos, Us, PAWN); i < n; ++i) {
    const Square s = list[i];
    const int r = relative_rank_of(Us, s);
    e->semiOpenFiles[Us] &= uint8_t(~(1 << file_of(s)));

    // The pawn's relations to the pawns around it.
    Bitboard opposed = theirPawns & ForwardFileBB[Us][s];
    Bitboard stoppers = theirPawns & PassedPawnSpan[Us][s];
    Bitboard lever = theirPawns & PawnAttacks[Us][s];
    Bitboard leverPush = theirPawns & PawnAttacks[Us][s + Up];
    Bitboard doubled = ourPawns & sq_bb(s - Up);
    Bitboard neighbours = ourPawns & adjacent_files_bb(file_of(s));
    Bitboard phalanx = neighbours & RankBB[rank_of(s)];
    Bitboard support = neighbours & RankBB[rank_of(s - Up)];
    Bitboard blocked = theirPawns & sq_bb(s + Up);

    // Backward: no neighbour level with it or behind, and its advance is stopped.
    bool backward = !(neighbours & ForwardRanksBB[Them][rank_of(s + Up)]) && (leverPush | blocked);

    // Squares this pawn may still attack after advancing.
    if (!backward && !blocked) e->attackSpan[Us] |= PawnAttackSpan[Us][s];

    // Passed: only levers stop it, or it can trade its way through, or a supporter breaks through.
    bool passed =
        stoppers == lever || (stoppers == leverPush && popcount(phalanx) >= popcount(leverPush)) ||
        (stoppers == blocked && r >= RANK_5 && (forward_shift(Us, support) & ~(theirPawns | doubleAttackThem)));
    if (passed && !(ForwardFileBB[Us][s] & ourPawns)) e->passed[Us] |= sq_bb(s);

    if (support | phalanx) {
      int v = Connected[r] * (2 + bool(phalanx) - bool(opposed)) + 21 * popcount(support);
      score += make_score(v, v * (r - 2) / 4);
    } else if (!neighbours) {
      if (opposed && (ourPawns & ForwardFileBB[Them][s]) && !(theirPawns & adjacent_files_bb(file_of(s))))
        score -= Doubled;
      else
        score -= Isolated + WeakUnopposed * !opposed;
    } else if (backward) {
      score -= Backward + WeakUnopposed * !opposed;
    }

    if (!support) score -= Doubled * bool(doubled) + WeakLever * more_than_one(lever);
    if (blocked && r >= RANK_5) score += BlockedPawn[r - RANK_5];
  }
  return score;
}

// Shelter and storm in front of a king on ksq.
Score shelter_of(const PawnEntry* e, const Position* pos, Color Us, Square ksq) {
  const Color Them = Us ^ 1;
  Bitboard b = pieces_p(pos, PAWN) & ~ForwardRanksBB[Them][rank_of(ksq)];
  Bitboard ourPawns = b & pieces_c(pos, Us) & ~e->attacks[Them];
  Bitboard theirPawns = b & pieces_c(pos, Them);

  Score bonus = make_score(5, 5);
  int center = std::clamp(file_of(ksq), FILE_B, FILE_G);
  for (int f = center - 1; f <= center + 1; ++f) {
    Bitboard ours = ourPawns & FileBB[f];
    int ourRank = ours ? relative_rank_of(Us, backmost(Us, ours)) : 0;
    Bitboard theirs = theirPawns & FileBB[f];
    int theirRank = theirs ? relative_rank_of(Us, backmost(Us, theirs)) : 0;
    int d = edge_distance(f);

    bonus += make_score(ShelterStrength[d][ourRank], 0);
    if (ourRank && ourRank == theirRank - 1)
      bonus -= BlockedStorm[theirRank];
    else
      bonus -= make_score(UnblockedStorm[d][theirRank], 0);
  }
  return bonus;
}

Score do_king_safety(PawnEntry* e, const Position* pos, Color Us, Square ksq) {
  const int castleBits = (WHITE_OO | WHITE_OOO) << (2 * Us);
  e->shelterKingSquare[Us] = uint8_t(ksq);
  e->shelterCastling[Us] = uint8_t(pos->state->castlingRights & castleBits);

  // Distance to the nearest own pawn, capped at 6.
  Bitboard pawns = pieces_cp(pos, Us, PAWN);
  int minPawnDist = 6;
  if (pawns)
    for (int d = 1; d <= 5; ++d)
      if (DistanceRingBB[ksq][d] & pawns) {
        minPawnDist = d;
        break;
      }

  // Where the king may still castle to, its best shelter counts.
  Score shelter = shelter_of(e, pos, Us, ksq);
  if (can_castle(pos, WHITE_OO << (2 * Us))) {
    Score s = shelter_of(e, pos, Us, relative_square(Us, SQ_G1));
    if (mg_value(s) > mg_value(shelter)) shelter = s;
  }
  if (can_castle(pos, WHITE_OOO << (2 * Us))) {
    Score s = shelter_of(e, pos, Us, relative_square(Us, SQ_C1));
    if (mg_value(s) > mg_value(shelter)) shelter = s;
  }
  return shelter - make_score(0, 16 * minPawnDist);
}

}  // namespace

void pawn_entry_fill(const Position* pos, PawnEntry* e, Key key) {
  e->key = key;
  int blockedWhite, blockedBlack;
  Score white = evaluate_pawns(pos, e, WHITE, &blockedWhite);
  Score black = evaluate_pawns(pos, e, BLACK, &blockedBlack);
  e->structure = white - black;
  e->blockedCount = uint8_t(blockedWhite + blockedBlack);
  e->passedCount = uint8_t(popcount(e->passed[WHITE] | e->passed[BLACK]));
  e->openFileCount = uint8_t(popcount(Bitboard(e->semiOpenFiles[WHITE] & e->semiOpenFiles[BLACK])));
  e->shelterKingSquare[WHITE] = e->shelterKingSquare[BLACK] = SQ_NONE;
}

Score pawn_structure_score(const Position* pos, Color c) {
  PawnEntry scratch{};
  int blocked;
  return evaluate_pawns(pos, &scratch, c, &blocked);
}

Score do_king_safety_white(PawnEntry* e, const Position* pos, Square ksq) { return do_king_safety(e, pos, WHITE, ksq); }
Score do_king_safety_black(PawnEntry* e, const Position* pos, Square ksq) { return do_king_safety(e, pos, BLACK, ksq); }
