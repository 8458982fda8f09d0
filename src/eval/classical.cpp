// The classical evaluation: material and pawn tables, pieces, king safety, passed pawns,
// threats, space, the winnability correction and the scale factor.
#include <algorithm>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/psqt.h"
#include "eval/endgame.h"
#include "eval/eval_trace.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/params.h"
#include "eval/pawns.h"

namespace {

constexpr Bitboard AllSquares = ~Bitboard(0);
constexpr Bitboard QueenSide = FileABB | FileABB << 1 | FileABB << 2 | FileABB << 3;
constexpr Bitboard KingSide = ~QueenSide;
constexpr Bitboard CenterFiles = (FileABB << 2) | (FileABB << 3) | (FileABB << 4) | (FileABB << 5);
// The four squares d4, e4, d5 and e5, since a shift by 24 or 32 moves the first rank up three or
// four ranks.
constexpr Bitboard Center = (FileABB << 3 | FileABB << 4) & (Rank1BB << 24 | Rank1BB << 32);
// Ranks count from 0, so RANK_1 gives a shift of 0 and RANK_8 one of 56.
constexpr Bitboard RankMask(int r) { return Rank1BB << (8 * r); }

// Files a-c for a king on the a-file, a-d for b and c, c-f for d and e, e-h for f and g, and f-h
// for h: an edge king gets three files, any other king four.
constexpr Bitboard KingFlank[8] = {  // [king file]
    QueenSide ^ (FileABB << 3), QueenSide, QueenSide, CenterFiles, CenterFiles, KingSide, KingSide,
    KingSide ^ (FileABB << 4)};

// The lazy thresholds are compared with the mean of the middlegame and endgame scores and rise
// with the pieces left. SpaceThreshold is compared with the non-pawn material of both sides
// together.
constexpr Value LazyThreshold1 = 1400, LazyThreshold2 = 1300, SpaceThreshold = 12222;

// The rows hold 9, 14, 15 and 28 entries, one for each count a knight (0-8), bishop (0-13), rook
// (0-14) or queen (0-27) can reach. The rest of each row is zero and never indexed.
constexpr Score MobilityBonus[4][32] = {
    // [piece type - knight][attacked squares]
    {make_score(-62, -81), make_score(-53, -56), make_score(-12, -31), make_score(-4, -16), make_score(3, 5),
     make_score(13, 11), make_score(22, 17), make_score(28, 20), make_score(33, 25)},
    {make_score(-48, -59), make_score(-20, -23), make_score(16, -3), make_score(26, 13), make_score(38, 24),
     make_score(51, 42), make_score(55, 54), make_score(63, 57), make_score(63, 65), make_score(68, 73),
     make_score(81, 78), make_score(81, 86), make_score(91, 88), make_score(98, 97)},
    {make_score(-60, -78), make_score(-20, -17), make_score(2, 23), make_score(3, 39), make_score(3, 70),
     make_score(11, 99), make_score(22, 103), make_score(31, 121), make_score(40, 134), make_score(40, 139),
     make_score(41, 158), make_score(48, 164), make_score(57, 168), make_score(57, 169), make_score(62, 172)},
    {make_score(-30, -48), make_score(-12, -30), make_score(-8, -7),   make_score(-9, 19),   make_score(20, 40),
     make_score(23, 55),   make_score(23, 59),   make_score(35, 75),   make_score(38, 78),   make_score(53, 96),
     make_score(64, 96),   make_score(65, 100),  make_score(65, 121),  make_score(66, 127),  make_score(67, 131),
     make_score(67, 133),  make_score(72, 136),  make_score(72, 141),  make_score(77, 147),  make_score(79, 150),
     make_score(93, 151),  make_score(108, 168), make_score(108, 168), make_score(108, 171), make_score(110, 182),
     make_score(114, 182), make_score(114, 192), make_score(116, 219)},
};

constexpr Score RookOnFile[2] = {make_score(19, 7), make_score(48, 27)};  // [semi-open 0 / open 1]
constexpr Score ThreatByMinor[8] = {                                      // [attacked piece type]
    SCORE_ZERO,          make_score(5, 32),   make_score(55, 41), make_score(77, 56),
    make_score(89, 119), make_score(79, 162), SCORE_ZERO,         SCORE_ZERO};
constexpr Score ThreatByRook[8] = {  // [attacked piece type]
    SCORE_ZERO,        make_score(3, 44),  make_score(37, 68), make_score(42, 60),
    make_score(0, 39), make_score(58, 43), SCORE_ZERO,         SCORE_ZERO};
// Kept as two plain rows rather than packed scores, because passed_term picks each half by
// relative rank. The first and last ranks are zero, as no pawn stands there.
constexpr Value PassedRank[2][8] = {  // [mg/eg][relative rank]
    {0, 9, 15, 17, 64, 171, 277, 0},
    {0, 28, 31, 39, 70, 177, 260, 0}};
constexpr Score PassedFile[8] = {  // [file], a penalty
    make_score(0, 0),   make_score(11, 8),  make_score(22, 16), make_score(33, 24),
    make_score(33, 24), make_score(22, 16), make_score(11, 8),  make_score(0, 0)};

// Added once per piece that reaches the enemy king zone; king_term then multiplies the sum by the
// attacker count. A knight and a rook alone give 2 * (81 + 44) = 250.
constexpr int KingAttackWeights[7] = {0, 0, 81, 52, 44, 10, 0};  // [piece type]

// The sign of a term is decided where it is used: king protector, bishop pawn, trapped rook, weak
// queen, cornered bishop, pawnless flank and flank attack values are subtracted from their owner's
// score.
constexpr Score MinorBehindPawn = make_score(18, 3);
constexpr Score KnightKingProtector = make_score(8, 9);
constexpr Score BishopKingProtector = make_score(6, 9);
constexpr Score KnightOutpost = make_score(56, 34);
constexpr Score UncontestedOutpost = make_score(-7, 36);
constexpr Score ReachableOutpost = make_score(31, 22);
constexpr Score BishopOutpost = make_score(31, 23);
constexpr Score BishopPawns = make_score(3, 7);
constexpr Score BishopXRayPawns = make_score(4, 5);
constexpr Score LongDiagonalBishop = make_score(45, 0);
constexpr Score BishopOnKingRing = make_score(24, 0);
constexpr Score RookOnKingRing = make_score(16, 0);
constexpr Score RookOnQueenFile = make_score(6, 11);
constexpr Score TrappedRook = make_score(55, 13);
constexpr Score WeakQueen = make_score(56, 15);
constexpr Score CorneredBishop = make_score(50, 50);
constexpr Score PawnlessFlank = make_score(17, 95);
constexpr Score FlankAttacks = make_score(8, 0);
constexpr Score ThreatByKing = make_score(24, 89);
constexpr Score Hanging = make_score(69, 36);
constexpr Score WeakQueenProtection = make_score(14, 0);
constexpr Score RestrictedPiece = make_score(7, 7);
constexpr Score ThreatBySafePawn = make_score(173, 94);
constexpr Score ThreatByPawnPush = make_score(48, 39);
constexpr Score KnightOnQueen = make_score(16, 11);
constexpr Score SliderOnQueen = make_score(60, 18);

// Sets rebuilt on every evaluation.
struct EvalInfo {
  const MaterialEntry* me;
  // Not const, because king_term stores the king shelter back into the entry.
  PawnEntry* pe;
  Bitboard mobilityArea[2];     // [colour]
  // init_side fills the pawn and king maps and clears the others; pieces_term then adds to them
  // piece by piece. They are complete only after the queens of both colours have been handled.
  Bitboard attackMap[2][7];     // [colour][piece type], [0] = all pieces
  Bitboard doubleAttackMap[2];  // [colour] squares attacked twice
  // Indexed by the king's owner, while the three counters below are indexed by the side attacking
  // that king.
  Bitboard kingZone[2];         // [colour] squares around the king
  int zoneAttackerCount[2];     // [attacking colour]
  int zoneAttackWeight[2];      // [attacking colour]
  int kingAdjacentAttacks[2];   // [attacking colour]
  Score mobility[2];            // [colour]
};

// One step towards promotion for Us. Bits pushed past the last rank fall off, so no edge mask is
// needed.
template <Color Us>
constexpr Bitboard forward(Bitboard b) {
  return Us == WHITE ? b << 8 : b >> 8;
}
// One step towards Us's own side. Applied to an occupancy it gives the squares directly behind
// something, so a pawn on such a square is blocked.
template <Color Us>
constexpr Bitboard backward(Bitboard b) {
  return Us == WHITE ? b >> 8 : b << 8;
}

// Mobility areas, king zones and the pawn and king attack maps.
template <Color Us>
void init_side(const Position* pos, EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  // Relative ranks 2 and 3: own pawns there are left out of the mobility area even when they are
  // free to advance.
  constexpr Bitboard LowRanks = Us == WHITE ? RankMask(RANK_2) | RankMask(RANK_3) : RankMask(RANK_7) | RankMask(RANK_6);
  const PawnEntry* pe = ei->pe;
  const Square ksq = king_square(pos, Us);
  const Bitboard ourPawns = pieces_cp(pos, Us, PAWN);

  // Pawns that are blocked or not yet moved, the queen and king, pinned pieces and squares
  // attacked by enemy pawns are no mobility.
  Bitboard lowOrBlocked = ourPawns & (backward<Us>(pieces(pos)) | LowRanks);
  ei->mobilityArea[Us] =
      ~(lowOrBlocked | pieces_cpp(pos, Us, KING, QUEEN) | pos->state->kingBlockers[Us] | pe->attacks[Them]);

  // The king zone, kept off the edge, without squares our pawns defend twice.
  Square center = make_square(std::clamp(file_of(ksq), FILE_B, FILE_G), std::clamp(rank_of(ksq), RANK_2, RANK_7));
  // The clamped centre is never on an edge, so the zone starts with nine squares. Kings on g1 and
  // h1 both get the centre g2 and the zone f1-h3.
  ei->kingZone[Us] = sq_bb(center) | PseudoAttacks[KING][center];
  // The count starts with the zone squares attacked by enemy pawns, not with the number of pawns.
  // It is taken before the doubly defended squares are removed below, so attacks on those still
  // count.
  ei->zoneAttackerCount[Them] = popcount(ei->kingZone[Us] & pe->attacks[Them]);
  Bitboard pawnDouble = pawn_double_attacks_bb(Us, ourPawns);
  ei->kingZone[Us] &= ~pawnDouble;
  // These entries belong to the other colour, so both instances of init_side must have run before
  // any pieces_term adds to the counters.
  ei->zoneAttackWeight[Them] = ei->kingAdjacentAttacks[Them] = 0;

  // EvalInfo is created without initial values and pieces_term only ORs into these maps, so they
  // have to be cleared here.
  for (PieceType pt = KNIGHT; pt <= QUEEN; ++pt) ei->attackMap[Us][pt] = 0;
  ei->attackMap[Us][KING] = PseudoAttacks[KING][ksq];
  ei->attackMap[Us][PAWN] = pe->attacks[Us];
  ei->attackMap[Us][ALL_PIECES] = ei->attackMap[Us][KING] | ei->attackMap[Us][PAWN];
  // Seeds the double attacks with squares covered by two pawns or by a pawn and the king. Pieces
  // extend the set as they are added.
  ei->doubleAttackMap[Us] = pawnDouble | (pe->attacks[Us] & PseudoAttacks[KING][ksq]);
  ei->mobility[Us] = SCORE_ZERO;
}

// Knights, bishops, rooks or queens of Us: activity, king attacks and mobility.
template <Color Us, PieceType Pt>
Score pieces_term(const Position* pos, EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == WHITE ? 8 : -8;
  // Relative ranks 4 to 6.
  constexpr Bitboard OutpostRanks = Us == WHITE ? RankMask(RANK_4) | RankMask(RANK_5) | RankMask(RANK_6)
                                                : RankMask(RANK_5) | RankMask(RANK_4) | RankMask(RANK_3);
  const PawnEntry* pe = ei->pe;
  const Square ksq = king_square(pos, Us);
  const Bitboard blockers = pos->state->kingBlockers[Us];
  Score score = SCORE_ZERO;

  const uint8_t* list = piece_list(pos, make_piece(Us, Pt));
  for (int i = 0, n = piece_count_cp(pos, Us, Pt); i < n; ++i) {
    const Square s = list[i];

    // Attacks; bishops and rooks see through queens, rooks through their own rooks.
    Bitboard b = Pt == BISHOP ? attacks_bb_bishop(s, pieces(pos) ^ pieces_p(pos, QUEEN))
                 : Pt == ROOK ? attacks_bb_rook(s, pieces(pos) ^ pieces_p(pos, QUEEN) ^ pieces_cp(pos, Us, ROOK))
                              : attacks_bb(Pt, s, pieces(pos));
    // A piece shielding its own king keeps only the attacks on the line through both. For a knight
    // that leaves nothing, so it contributes no attacks and gets the entry for mobility 0.
    if (blockers & sq_bb(s)) b &= LineBB[ksq][s];

    // This must come before the piece joins the combined map; the other way round, every square it
    // attacks would count as attacked twice.
    ei->doubleAttackMap[Us] |= ei->attackMap[Us][ALL_PIECES] & b;
    ei->attackMap[Us][ALL_PIECES] |= b;
    ei->attackMap[Us][Pt] |= b;

    // Attacks on the enemy king zone.
    if (b & ei->kingZone[Them]) {
      // One per piece, however many zone squares it hits.
      ei->zoneAttackerCount[Us]++;
      ei->zoneAttackWeight[Us] += KingAttackWeights[Pt];
      // Uses the real king moves rather than the zone, so neighbouring squares defended by two
      // pawns, which the zone leaves out, are counted too.
      ei->kingAdjacentAttacks[Us] += popcount(b & ei->attackMap[Them][KING]);
    } else if (Pt == ROOK && (FileBB[file_of(s)] & ei->kingZone[Them])) {
      // Only for a rook without a direct attack on the zone: its file runs through the zone,
      // whatever stands in between.
      score += RookOnKingRing;
    } else if (Pt == BISHOP && (attacks_bb_bishop(s, pieces_p(pos, PAWN)) & ei->kingZone[Them])) {
      // Likewise only without a direct attack: the bishop would reach the zone if pawns were the
      // only blockers.
      score += BishopOnKingRing;
    }

    int mob = popcount(b & ei->mobilityArea[Us]);
    ei->mobility[Us] += MobilityBonus[Pt - KNIGHT][mob];

    if constexpr (Pt == KNIGHT || Pt == BISHOP) {
      // Outposts: squares no enemy pawn can attack, supported or shielded by a pawn.
      Bitboard outposts = OutpostRanks & ~pe->attackSpan[Them] & (pe->attacks[Us] | backward<Us>(pieces_p(pos, PAWN)));
      // Enemy pieces other than pawns, the king included.
      Bitboard targets = pieces_c(pos, Them) & ~pieces_p(pos, PAWN);

      // This case is tested first because it replaces the normal outpost bonus: a knight on an
      // outpost on the a, b, g or h file, attacking no enemy piece, with at most one such piece on
      // its half of the board. It then gets (-7, 36) instead of (56, 34).
      if (Pt == KNIGHT && (outposts & sq_bb(s) & ~CenterFiles) && !(b & targets) &&
          !more_than_one(targets & ((sq_bb(s) & QueenSide) ? QueenSide : KingSide)))
        score += UncontestedOutpost;
      else if (outposts & sq_bb(s))
        score += Pt == KNIGHT ? KnightOutpost : BishopOutpost;
      else if (Pt == KNIGHT && (b & outposts & ~pieces_c(pos, Us)))
        score += ReachableOutpost;

      // The pawn directly in front may be of either colour.
      if (backward<Us>(pieces_p(pos, PAWN)) & sq_bb(s)) score += MinorBehindPawn;
      // Grows with the distance to the own king: a knight four squares away costs (32, 36).
      score -= (Pt == KNIGHT ? KnightKingProtector : BishopKingProtector) * distance(s, ksq);

      if constexpr (Pt == BISHOP) {
        // Own pawns on the bishop's colour, worse when blocked in the centre.
        Bitboard blocked = pieces_cp(pos, Us, PAWN) & backward<Us>(pieces(pos));
        int onColor = pe->pawnsOnColor[Us][(DarkSquares & sq_bb(s)) ? 1 : 0];
        // The multiplier is the number of blocked own pawns on files c-f, plus one if no pawn
        // defends the bishop. With four pawns on its colour, one blocked central pawn and no pawn
        // defence the penalty is 4 * 2 * (3, 7) = (24, 56); with a multiplier of 0 it vanishes.
        score -= BishopPawns * onColor * (!(pe->attacks[Us] & sq_bb(s)) + popcount(blocked & CenterFiles));
        // Uses empty-board attacks, so enemy pawns hidden behind other pieces on the diagonals
        // count as well.
        score -= BishopXRayPawns * popcount(PseudoAttacks[BISHOP][s] & pieces_cp(pos, Them, PAWN));

        // Two centre squares share a diagonal only on a1-h8 and a8-h1, so this needs a bishop on a
        // long diagonal, outside the centre. Only pawns block: from b2 it sees d4 and e5, but a
        // pawn on d4 hides e5.
        if (more_than_one(attacks_bb_bishop(s, pieces_p(pos, PAWN)) & Center)) score += LongDiagonalBishop;

        // Chess960: a bishop in the corner shut in by its own pawn.
        if (pos->isChess960 && (s == relative_square(Us, SQ_A1) || s == relative_square(Us, SQ_H1))) {
          // The step to the diagonal neighbour inside the board: +9 from a1 to b2, +7 from h1 to
          // g2, -7 from a8 to b7, -9 from h8 to g7.
          int d = Up + (file_of(s) == FILE_A ? 1 : -1);
          // For a bishop on a1 the pawn is on b2. The penalty is 200 if b3 is occupied, so that
          // the pawn cannot step away, 100 if another own pawn stands on c3, and 50 otherwise.
          if (piece_on(pos, s + d) == make_piece(Us, PAWN))
            score -= piece_on(pos, s + d + Up)                          ? CorneredBishop * 4
                     : piece_on(pos, s + d + d) == make_piece(Us, PAWN) ? CorneredBishop * 2
                                                                        : CorneredBishop;
        }
      }
    }

    if constexpr (Pt == ROOK) {
      // A queen of either colour on the file counts.
      if (FileBB[file_of(s)] & pieces_p(pos, QUEEN)) score += RookOnQueenFile;

      if (pe->semiOpenFiles[Us] & (1 << file_of(s))) {
        // Without own pawns the file is at least semi-open; if the enemy has none there either,
        // the index becomes 1, the open-file bonus.
        score += RookOnFile[bool(pe->semiOpenFiles[Them] & (1 << file_of(s)))];
      } else if (mob <= 3) {
        // Shut in by its own uncastled king.
        int kf = file_of(ksq);
        // True when the rook is on the edge side of the king. With the king on g1 a rook on h1
        // qualifies and one on f1 does not. The penalty is (55, 13), doubled to (110, 26) once the
        // side has no castling right left; shifting by 2 * Us selects that colour's pair of
        // rights.
        if ((kf < FILE_E) == (file_of(s) < kf))
          score -= TrappedRook * (1 + !can_castle(pos, (WHITE_OO | WHITE_OOO) << (2 * Us)));
      }
    }

    if constexpr (Pt == QUEEN) {
      // A discovered attack on the queen is one piece away.
      Bitboard queenPinners;
      // Only rooks and bishops are passed as attackers, so an enemy queen lined up with ours does
      // not count. The penalty is the same for one blocker or several.
      if (slider_blockers(pos, pieces_cpp(pos, Them, ROOK, BISHOP), s, &queenPinners)) score -= WeakQueen;
    }
  }
  return score;
}

// King safety of Us: shelter and the weighted danger from Them's attacks.
template <Color Us>
Score king_term(const Position* pos, EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  // The five ranks nearest to Us: 1-5 for White, 4-8 for Black.
  constexpr Bitboard Camp = Us == WHITE ? AllSquares ^ RankMask(RANK_6) ^ RankMask(RANK_7) ^ RankMask(RANK_8)
                                        : AllSquares ^ RankMask(RANK_1) ^ RankMask(RANK_2) ^ RankMask(RANK_3);
  PawnEntry* pe = ei->pe;
  const Square ksq = king_square(pos, Us);
  // Part of the cache test below: the same king square with other castling rights needs a new
  // shelter score.
  const uint8_t castling = pos->state->castlingRights & ((WHITE_OO | WHITE_OOO) << (2 * Us));

  // The shelter is cached in the pawn entry per king square and castling rights.
  if (pe->shelterKingSquare[Us] != ksq || pe->shelterCastling[Us] != castling)
    pe->shelter[Us] = Us == WHITE ? do_king_safety_white(pe, pos, ksq) : do_king_safety_black(pe, pos, ksq);
  const Score shelter = pe->shelter[Us];

  // Our own queen is left out of the occupancy, so she does not hide checking lines that pass
  // through her square.
  const Bitboard rookLines = attacks_bb_rook(ksq, pieces(pos) ^ pieces_cp(pos, Us, QUEEN));
  const Bitboard bishopLines = attacks_bb_bishop(ksq, pieces(pos) ^ pieces_cp(pos, Us, QUEEN));
  const Bitboard knightLines = PseudoAttacks[KNIGHT][ksq];
  const Bitboard(&ours)[7] = ei->attackMap[Us];
  const Bitboard(&theirs)[7] = ei->attackMap[Them];

  // Attacked squares defended at most once, and only by our king or queen.
  Bitboard weak = theirs[ALL_PIECES] & ~ei->doubleAttackMap[Us] & (~ours[ALL_PIECES] | ours[KING] | ours[QUEEN]);
  // Squares an enemy piece may give check from.
  Bitboard safe = ~pieces_c(pos, Them) & (~ours[ALL_PIECES] | (weak & ei->doubleAttackMap[Them]));

  int kingDanger = 0;
  // Checks that exist but start from a square outside the safe set. They weigh only through their
  // number in the sum below, and queen checks are never added here.
  Bitboard unsafeChecks = 0;

  // Squares from which a rook would check and which an enemy rook already attacks. The second
  // index of the check table separates one such square from several.
  Bitboard rookChecks = rookLines & theirs[ROOK] & safe;
  if (rookChecks)
    kingDanger += KD_SAFE_CHECK[ROOK][more_than_one(rookChecks)];
  else
    unsafeChecks |= rookLines & theirs[ROOK];

  // Squares covered by our queen are excluded, and so are those already used for rook checks, so
  // that one square is not charged twice.
  Bitboard queenChecks = (rookLines | bishopLines) & theirs[QUEEN] & safe & ~ours[QUEEN] & ~rookChecks;
  if (queenChecks) kingDanger += KD_SAFE_CHECK[QUEEN][more_than_one(queenChecks)];

  // Squares already charged as queen checks are skipped. If that leaves none, the bishop's
  // checking squares go to the unsafe set instead.
  Bitboard bishopChecks = bishopLines & theirs[BISHOP] & safe & ~queenChecks;
  if (bishopChecks)
    kingDanger += KD_SAFE_CHECK[BISHOP][more_than_one(bishopChecks)];
  else
    unsafeChecks |= bishopLines & theirs[BISHOP];

  Bitboard knightChecks = knightLines & theirs[KNIGHT] & safe;
  if (knightChecks)
    kingDanger += KD_SAFE_CHECK[KNIGHT][more_than_one(knightChecks)];
  else
    unsafeChecks |= knightLines & theirs[KNIGHT];

  // Attacks on and defence of the king's flank.
  const Bitboard flank = KingFlank[file_of(ksq)] & Camp;
  const Bitboard b1 = theirs[ALL_PIECES] & flank;
  // A square attacked twice counts double: six attacked squares, two of them twice, give 8.
  // Defended squares below count once each.
  const int flankAttack = popcount(b1) + popcount(b1 & ei->doubleAttackMap[Them]);
  const int flankDefense = popcount(ours[ALL_PIECES] & flank);

  // The attacker count multiplies the summed weights, so several attackers together weigh far more
  // than one. Mobility of both colours enters as a difference, which is why this can run only
  // after every pieces_term call. A missing enemy queen, a knight covering a square beside the
  // king, good shelter and flank defence all lower the total.
  kingDanger += ei->zoneAttackerCount[Them] * ei->zoneAttackWeight[Them] +
                KD_ADJACENT_ATTACK * ei->kingAdjacentAttacks[Them] +
                KD_WEAK_ZONE_SQUARE * popcount(ei->kingZone[Us] & weak) + KD_UNSAFE_CHECK * popcount(unsafeChecks) +
                KD_BLOCKER * popcount(pos->state->kingBlockers[Us]) +
                KD_FLANK_ATTACK_NUM * flankAttack * flankAttack / KD_FLANK_ATTACK_DEN +
                mg_value(ei->mobility[Them] - ei->mobility[Us]) - KD_NO_QUEEN * !pieces_cp(pos, Them, QUEEN) -
                KD_KNIGHT_DEFENDER * bool(ours[KNIGHT] & ours[KING]) -
                KD_SHELTER_NUM * mg_value(shelter) / KD_SHELTER_DEN - KD_FLANK_DEFENSE * flankDefense + KD_OFFSET;

  Score score = shelter;
  // Quadratic in the middlegame and linear in the endgame: twice the danger costs about four times
  // as much in the first and twice in the second. The threshold matters because squaring would
  // lose the sign of a negative total.
  if (kingDanger > KD_MIN) score -= make_score(kingDanger * kingDanger / KD_MG_DIVISOR, kingDanger / KD_EG_DIVISOR);
  // Looks at whole files, not only at the camp, and at pawns of both colours.
  if (!(pieces_p(pos, PAWN) & KingFlank[file_of(ksq)])) score -= PawnlessFlank;
  // Charged even when the danger stays below the threshold.
  score -= FlankAttacks * flankAttack;
  return score;
}

// Passed pawns of Us: rank, king proximity and a free path to promotion.
template <Color Us>
Score passed_term(const Position* pos, const EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == WHITE ? 8 : -8;
  const Bitboard(&ours)[7] = ei->attackMap[Us];
  const Bitboard(&theirs)[7] = ei->attackMap[Them];

  // Blocked passers count only with a helper beside them that can advance.
  Bitboard b = ei->pe->passed[Us];
  // Passers with an enemy pawn directly in front of them.
  Bitboard blockedPassers = b & backward<Us>(pieces_cp(pos, Them, PAWN));
  if (blockedPassers) {
    Bitboard helpers =
        forward<Us>(pieces_cp(pos, Us, PAWN)) & ~pieces_c(pos, Them) & (~ei->doubleAttackMap[Them] | ours[ALL_PIECES]);
    // A helper is the square one step ahead of an own pawn, free of enemy pieces and either not
    // attacked twice or covered by us. A White passer on d5 facing a pawn on d6 stays if a pawn on
    // c4 can go to c5, as shifting c5 east gives d5.
    b &= ~blockedPassers | shift_west(helpers) | shift_east(helpers);
  }

  Score score = SCORE_ZERO;
  while (b) {
    const Square s = pop_lsb(&b);
    const int r = relative_rank_of(Us, s);
    const Square blockSq = s + Up;
    Score bonus = make_score(PassedRank[MG][r], PassedRank[EG][r]);

    if (r >= RANK_4) {
      // The weight is 2, 7, 12 and 17 on relative ranks 4 to 7; on lower ranks it would be
      // negative, hence the condition above.
      int w = 5 * r - 13;
      int theirKing = std::min(distance(blockSq, king_square(pos, Them)), 5);
      int ourKing = std::min(distance(blockSq, king_square(pos, Us)), 5);
      // An enemy king far from the stop square helps, our own far away hurts. On the sixth rank
      // with distances 5 and 1 this gives (23 - 2) * 12 = 252, for the endgame only.
      bonus += make_score(0, ((19 * theirKing) / 4 - 2 * ourKing) * w);
      // Also measures our king against the square after next. On the seventh rank that square
      // would lie beyond the board, so it is skipped.
      if (r != RANK_7) bonus -= make_score(0, std::min(distance(blockSq + Up, king_square(pos, Us)), 5) * w);

      // A free stop square: how much of the path is safe.
      if (piece_on(pos, blockSq) == NO_PIECE) {
        Bitboard squaresToQueen = ForwardFileBB[Us][s];
        Bitboard unsafe = PassedPawnSpan[Us][s];
        // Rooks and queens of either colour behind the pawn on its file, even with pieces in
        // between.
        Bitboard behind = ForwardFileBB[Them][s] & pieces_pp(pos, ROOK, QUEEN);
        // With an enemy rook or queen behind, the whole span stays unsafe and k starts at 0.
        // Otherwise only attacked squares remain in the set.
        if (!(pieces_c(pos, Them) & behind)) unsafe &= theirs[ALL_PIECES];

        // From best to worst: nothing ahead attacked, the file to promotion free of attacks, only
        // the stop square free of them, or not even that.
        int k = !unsafe ? 35 : !(unsafe & squaresToQueen) ? 20 : !(unsafe & sq_bb(blockSq)) ? 9 : 0;
        if ((pieces_c(pos, Us) & behind) || (ours[ALL_PIECES] & sq_bb(blockSq))) k += 5;
        // On the seventh rank, a completely unattacked span and a defended stop square give (35 +
        // 5) * 17 = 680 in both halves.
        bonus += make_score(k * w, k * w);
      }
    }
    score += bonus - PassedFile[file_of(s)];
  }
  return score;
}

// Threats of Us against Them's pieces.
template <Color Us>
Score threats_term(const Position* pos, const EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  constexpr Bitboard TRank3 = Us == WHITE ? RankMask(RANK_3) : RankMask(RANK_6);
  const Bitboard(&ours)[7] = ei->attackMap[Us];
  const Bitboard(&theirs)[7] = ei->attackMap[Them];
  Score score = SCORE_ZERO;

  Bitboard nonPawnEnemies = pieces_c(pos, Them) & ~pieces_p(pos, PAWN);
  // Covered by a pawn, or attacked twice by them and not twice by us.
  Bitboard stronglyProtected = theirs[PAWN] | (ei->doubleAttackMap[Them] & ~ei->doubleAttackMap[Us]);
  Bitboard defended = nonPawnEnemies & stronglyProtected;
  // Unlike the defended set, this one includes pawns; every piece in it is attacked by us.
  Bitboard weak = pieces_c(pos, Them) & ~stronglyProtected & ours[ALL_PIECES];

  if (defended | weak) {
    Bitboard b = (defended | weak) & (ours[KNIGHT] | ours[BISHOP]);
    while (b) score += ThreatByMinor[type_of(piece_on(pos, pop_lsb(&b)))];

    // Rooks earn a bonus only against weak pieces, whereas the minors above also earn one against
    // strongly protected pieces.
    b = weak & ours[ROOK];
    while (b) score += ThreatByRook[type_of(piece_on(pos, pop_lsb(&b)))];

    if (weak & ours[KING]) score += ThreatByKing;

    // A weak piece hangs if nothing defends it, or if it is not a pawn and we attack it twice.
    b = ~theirs[ALL_PIECES] | (nonPawnEnemies & ei->doubleAttackMap[Us]);
    score += Hanging * popcount(weak & b);
    score += WeakQueenProtection * popcount(weak & theirs[QUEEN]);
  }

  // Enemy pieces whose moves we restrict.
  score += RestrictedPiece * popcount(theirs[ALL_PIECES] & ~stronglyProtected & ours[ALL_PIECES]);

  // Safe pawns attacking pieces.
  Bitboard safePawns = pieces_cp(pos, Us, PAWN) & (~theirs[ALL_PIECES] | ours[ALL_PIECES]);
  // Counts the attacked pieces, not the pawns: a piece attacked by two pawns scores once.
  score += ThreatBySafePawn * popcount(pawn_attacks_bb(Us, safePawns) & nonPawnEnemies);

  // Safe pawn pushes that would attack pieces.
  Bitboard pushes = forward<Us>(pieces_cp(pos, Us, PAWN)) & ~pieces(pos);
  // Double steps: a push that landed on the third relative rank may go one further. Both squares
  // must be empty, as the first step was already filtered.
  pushes |= forward<Us>(pushes & TRank3) & ~pieces(pos);
  // The landing square must not be attacked by a pawn, and must be either defended by us or not
  // attacked at all.
  pushes &= ~theirs[PAWN] & (ours[ALL_PIECES] | ~theirs[ALL_PIECES]);
  score += ThreatByPawnPush * popcount(pawn_attacks_bb(Us, pushes) & nonPawnEnemies);

  // Threats on the next moves against a lone enemy queen.
  if (piece_count_cp(pos, Them, QUEEN) == 1) {
    // The bonuses double when we have no queen ourselves.
    int factor = piece_count_cp(pos, Us, QUEEN) == 0 ? 2 : 1;
    // Relies on the test for exactly one queen above, so that there is a single square to return.
    Square q = square_of(pos, Them, QUEEN);
    Bitboard safe = ei->mobilityArea[Us] & ~stronglyProtected & ~pieces_cp(pos, Us, PAWN);

    // Squares our knights can reach now from which they would attack the queen.
    score += KnightOnQueen * factor * popcount(ours[KNIGHT] & PseudoAttacks[KNIGHT][q] & safe);
    Bitboard b = (ours[BISHOP] & attacks_bb_bishop(q, pieces(pos))) | (ours[ROOK] & attacks_bb_rook(q, pieces(pos)));
    // Sliders need a square we attack twice, so that something still covers it after one piece has
    // moved there.
    score += SliderOnQueen * factor * popcount(b & safe & ei->doubleAttackMap[Us]);
  }
  return score;
}

// Space behind and around our central pawns, weighted by the number of pieces.
template <Color Us>
Score space_term(const Position* pos, const EvalInfo* ei) {
  constexpr Color Them = Us ^ 1;
  constexpr Bitboard SpaceMask = CenterFiles & (Us == WHITE ? RankMask(RANK_2) | RankMask(RANK_3) | RankMask(RANK_4)
                                                            : RankMask(RANK_7) | RankMask(RANK_6) | RankMask(RANK_5));

  Bitboard safe = SpaceMask & ~pieces_cp(pos, Us, PAWN) & ~ei->attackMap[Them][PAWN];
  Bitboard behind = pieces_cp(pos, Us, PAWN);
  behind |= backward<Us>(behind);
  // Together with the step above this covers three squares behind each pawn: e4 yields e4, e3, e2
  // and e1.
  behind |= backward<Us>(backward<Us>(behind));

  // A safe square counts once, and twice if it is also behind an own pawn and not attacked by any
  // enemy piece.
  int bonus = popcount(safe) + popcount(behind & safe & ~ei->attackMap[Them][ALL_PIECES]);
  // Counts all our pieces, king and pawns included. With 16 pieces and two blocked pawns the
  // weight is 15, so a bonus of 10 becomes 10 * 225 / 16 = 140.
  int weight = popcount(pieces_c(pos, Us)) - 3 + std::min(int(ei->pe->blockedCount), 9);
  return make_score(bonus * weight * weight / 16, 0);
}

inline int sign(int v) { return (v > 0) - (v < 0); }

// Scales the winning side's chances by the pawn structure and king activity.
Score winnable(const Position* pos, const EvalInfo* ei, Score score) {
  Square wk = king_square(pos, WHITE), bk = king_square(pos, BLACK);
  // Positive when the kings are further apart in files than in ranks. Kings on e4 and e6 give 0 -
  // 2 = -2.
  int outflanking = file_distance(wk, bk) - rank_distance(wk, bk);
  bool pawnsOnBothFlanks = (pieces_p(pos, PAWN) & QueenSide) && (pieces_p(pos, PAWN) & KingSide);
  bool infiltration = rank_of(wk) > RANK_4 || rank_of(bk) < RANK_5;
  bool almostUnwinnable = outflanking < 0 && !pawnsOnBothFlanks;

  // One passer, eight pawns on both flanks, level outflanking, no infiltration and pieces still on
  // the board give 9 + 96 + 21 - 110 = 16.
  int complexity = 9 * ei->pe->passedCount + 12 * popcount(pieces_p(pos, PAWN)) + 9 * outflanking +
                   21 * pawnsOnBothFlanks + 24 * infiltration + 51 * !non_pawn_material(pos) - 43 * almostUnwinnable -
                   110;

  Value mg = mg_value(score), eg = eg_value(score);
  // The middlegame half can only shrink towards zero and never changes sign. With complexity -80
  // the term is -30: a score of 100 becomes 70, and one of 20 becomes 0.
  int u = sign(mg) * std::max(std::min(complexity + 50, 0), -std::abs(mg));
  // The endgame half may also grow: complexity 16 turns -100 into -116, while -80 reduces 30 to 0.
  // A zero score stays zero because its sign is 0.
  int v = sign(eg) * std::max(complexity, -std::abs(eg));
  return make_score(mg + u, eg + v);
}

// The endgame scale factor of the side ahead.
int scale_factor(const Position* pos, const EvalInfo* ei, Value eg) {
  // An endgame score of exactly 0 makes Black the strong side.
  const Color strongSide = eg > 0 ? WHITE : BLACK;
  const Color weakSide = strongSide ^ 1;
  const MaterialEntry* me = ei->me;

  int sf = SCALE_FACTOR_NONE;
  // Index 0 means no scaling function. A function may also decline by returning SCALE_FACTOR_NONE,
  // and then the factor stored in the material entry applies.
  if (me->scaleIndex[strongSide]) sf = endgame_funcs[me->scaleIndex[strongSide]](pos, strongSide);
  if (sf == SCALE_FACTOR_NONE) sf = me->scaleFactor[strongSide];

  // The general rules below refine only a normal factor; a special one from the function or the
  // material entry stands.
  if (sf == SF_NORMAL) {
    const Bitboard strongPawns = pieces_cp(pos, strongSide, PAWN);
    if (opposite_bishops(pos)) {
      // Opposite-coloured bishops: drawish, less so with more material.
      if (non_pawn_material_c(pos, WHITE) == uint32_t(BishopValueMg) &&
          non_pawn_material_c(pos, BLACK) == uint32_t(BishopValueMg))
        sf = SF_OCB_ALONE_BASE + SF_OCB_ALONE_PER_PASSER * popcount(ei->pe->passed[strongSide]);
      else
        sf = SF_OCB_PIECES_BASE + SF_OCB_PIECES_PER_PIECE * popcount(pieces_c(pos, strongSide));
    } else if (non_pawn_material_c(pos, WHITE) == uint32_t(RookValueMg) &&
               non_pawn_material_c(pos, BLACK) == uint32_t(RookValueMg) &&
               piece_count_cp(pos, strongSide, PAWN) - piece_count_cp(pos, weakSide, PAWN) <= 1 &&
               bool(KingSide & strongPawns) != bool(QueenSide & strongPawns) &&
               (PseudoAttacks[KING][king_square(pos, weakSide)] & pieces_cp(pos, weakSide, PAWN))) {
      // Rook endings with all pawns on one flank and the defending king in touch with them.
      sf = SF_ROOK_ONE_FLANK;
    } else if (popcount(pieces_p(pos, QUEEN)) == 1) {
      // A queen against pieces.
      Color other = pieces_cp(pos, WHITE, QUEEN) ? BLACK : WHITE;
      // Counts the minor pieces of the side without the queen, whichever side is ahead.
      sf = SF_QUEEN_VS_MINORS_BASE +
           SF_QUEEN_VS_MINORS_PER_MINOR * (piece_count_cp(pos, other, KNIGHT) + piece_count_cp(pos, other, BISHOP));
    } else {
      // Few pawns mean fewer winning chances, so the factor rises with the strong side's pawns up
      // to the normal one.
      sf = std::min(SF_PAWNS_BASE + SF_PAWNS_PER_PAWN * piece_count_cp(pos, strongSide, PAWN), SF_NORMAL);
    }
  }
  return sf;
}

// The piece-square sum of colour c's pieces, from c's point of view.
Score psq_of(const Position* pos, Color c) {
  Score s = SCORE_ZERO;
  Bitboard b = pieces_c(pos, c);
  while (b) {
    Square sq = pop_lsb(&b);
    s += psqt[piece_on(pos, sq)][sq];
  }
  // The table values are signed from White's side, so Black's sum is negated; the White part minus
  // the Black part then gives the total.
  return c == WHITE ? s : -s;
}

// One body serves both plain evaluation and tracing. With Trace false the recording blocks are
// discarded at compile time, so trace may be null. Scores are kept from White's side until the
// last step turns them to the side to move.
template <bool Trace>
Value evaluate_classical_impl(Position* pos, EvalTrace* trace) {
  // Left uninitialised: only me and pe are set on the first lazy exit. Code after that branch,
  // winnable and scale_factor included, must therefore read nothing else from it.
  EvalInfo ei;

  // Material: a specialised function may decide the position on its own.
  ei.me = material_probe(pos);
  if (ei.me->evalIndex) {
    // This value is returned as it stands, without the winnability correction, the grain or the
    // tempo bonus applied below.
    Value v = endgame_funcs[ei.me->evalIndex](pos, ei.me->evalStrongSide);
    if constexpr (Trace) trace->evalIndex = ei.me->evalIndex, trace->phase = ei.me->phase;
    return v;
  }

  // Pawns.
  ei.pe = pawn_probe(pos);

  Score score = pos->state->psqScore + make_score(ei.me->imbalanceValue, ei.me->imbalanceValue) + pos->contemptScore +
                ei.pe->structure;
  const Value npm = Value(non_pawn_material(pos));
  // Captures the score by reference, so the second call sees the terms added in between. With 6400
  // of non-pawn material the margin grows by 100, making the first limit 1500.
  auto far_from_balance = [&](Value threshold) {
    return std::abs(mg_value(score) + eg_value(score)) / 2 > threshold + npm / 64;
  };

  if constexpr (Trace) {
    for (Color c : {WHITE, BLACK}) {
      trace->part[TERM_MATERIAL][c] = psq_of(pos, c);
      trace->part[TERM_PAWNS][c] = pawn_structure_score(pos, c);
    }
    trace->total[TERM_MATERIAL] = pos->state->psqScore;
    trace->total[TERM_IMBALANCE] = make_score(ei.me->imbalanceValue, ei.me->imbalanceValue);
    trace->total[TERM_CONTEMPT] = pos->contemptScore;
    trace->total[TERM_PAWNS] = ei.pe->structure;
    trace->computed[TERM_MATERIAL] = trace->computed[TERM_IMBALANCE] = trace->computed[TERM_CONTEMPT] =
        trace->computed[TERM_PAWNS] = true;
  }

  // Record a per-colour term of the trace and return its White-minus-Black difference.
  auto term = [&](EvalTerm t, Score white, Score black) {
    if constexpr (Trace) {
      trace->part[t][WHITE] = white;
      trace->part[t][BLACK] = black;
      trace->total[t] = white - black;
      trace->computed[t] = true;
    }
    return white - black;
  };

  if (far_from_balance(LazyThreshold1)) {
    if constexpr (Trace) trace->lazyExit = 1;
  } else {
    // Both sides must be prepared first, since pieces_term reads the enemy's king zone and king
    // attacks.
    init_side<WHITE>(pos, &ei);
    init_side<BLACK>(pos, &ei);

    // Pieces, in a fixed order: each colour's attack maps grow as its pieces are added.
    Score knightsW = pieces_term<WHITE, KNIGHT>(pos, &ei), knightsB = pieces_term<BLACK, KNIGHT>(pos, &ei);
    Score bishopsW = pieces_term<WHITE, BISHOP>(pos, &ei), bishopsB = pieces_term<BLACK, BISHOP>(pos, &ei);
    Score rooksW = pieces_term<WHITE, ROOK>(pos, &ei), rooksB = pieces_term<BLACK, ROOK>(pos, &ei);
    Score queensW = pieces_term<WHITE, QUEEN>(pos, &ei), queensB = pieces_term<BLACK, QUEEN>(pos, &ei);
    score += term(TERM_KNIGHTS, knightsW, knightsB) + term(TERM_BISHOPS, bishopsW, bishopsB) +
             term(TERM_ROOKS, rooksW, rooksB) + term(TERM_QUEENS, queensW, queensB);
    // Added once here, after the queens, because every pieces_term call adds to the same
    // per-colour sum.
    score += term(TERM_MOBILITY, ei.mobility[WHITE], ei.mobility[BLACK]);

    // King safety and passed pawns need the complete attack maps.
    score += term(TERM_KING_SAFETY, king_term<WHITE>(pos, &ei), king_term<BLACK>(pos, &ei));
    score += term(TERM_PASSED, passed_term<WHITE>(pos, &ei), passed_term<BLACK>(pos, &ei));

    // The same test with a lower limit, now that pieces, king safety and passers are included;
    // threats and space are skipped if the score is already decisive.
    if (far_from_balance(LazyThreshold2)) {
      if constexpr (Trace) trace->lazyExit = 2;
    } else {
      score += term(TERM_THREATS, threats_term<WHITE>(pos, &ei), threats_term<BLACK>(pos, &ei));
      if (npm >= SpaceThreshold) score += term(TERM_SPACE, space_term<WHITE>(pos, &ei), space_term<BLACK>(pos, &ei));
    }
  }

  // Winnability, then the scale factor and the interpolation by phase.
  Score corrected = winnable(pos, &ei, score);
  Value mg = mg_value(corrected), eg = eg_value(corrected);
  int sf = scale_factor(pos, &ei, eg);
  int phase = ei.me->phase;
  // A full phase uses only the middlegame value, phase 0 only the scaled endgame value. Halfway,
  // with mg 100, eg 60 and half the normal factor, the result is 50 + 15 = 65.
  Value v = (mg * phase + (eg * sf * (PHASE_FULL - phase)) / SF_NORMAL) / PHASE_FULL;
  // A coarse grain: small differences between nearby positions are noise to the search, and
  // equal values let more cut-offs and table hits agree.
  v = (v / VALUE_GRAIN) * VALUE_GRAIN;
  // The tempo bonus is added after rounding and after the change of side, so it always favours the
  // side to move and the result need not be a multiple of the grain.
  Value result = (stm(pos) == WHITE ? v : -v) + TEMPO;

  if constexpr (Trace) {
    trace->total[TERM_WINNABLE] = corrected - score;
    trace->computed[TERM_WINNABLE] = true;
    trace->finalScore = corrected;
    trace->phase = phase;
    trace->scaleFactor = sf;
  }
  return result;
}

}  // namespace

Value evaluate_classical(Position* pos) { return evaluate_classical_impl<false>(pos, nullptr); }

Value evaluate_classical_trace(Position* pos, EvalTrace* trace) {
  *trace = EvalTrace{};
  // These three terms exist only as a total, with no separate White and Black parts.
  for (int t = 0; t < TERM_NB; ++t)
    trace->hasParts[t] = t != TERM_IMBALANCE && t != TERM_CONTEMPT && t != TERM_WINNABLE;
  Value v = evaluate_classical_impl<true>(pos, trace);
  trace->classical = v;
  // Turned back to White's side; the tempo bonus remains in it, so it counts against White when
  // Black is to move.
  trace->whiteValue = stm(pos) == WHITE ? v : -v;
  return v;
}
