// Prints classical evaluations per second over the bench positions and the positions one
// move away from them, with the material and pawn tables warm (filled once) and cold (the
// probed entries invalidated before every evaluation).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/position_alloc.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/startup.h"
#include "moves/movegen.h"

namespace {

struct BenchEntry {
  const char* text;
  // Passed both to the FEN parser and to the move-text comparison, so the two must agree on one
  // castling notation. Only the last entry sets it; its castling field names rook files (HFhf).
  bool chess960;
};

// The positions of the built-in bench list.
const BenchEntry Entries[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11", false},
    {"4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", false},
    {"rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14 moves d4e6", false},
    {"r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14 moves g2g4", false},
    {"r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15", false},
    {"r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13", false},
    {"r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16", false},
    {"4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17", false},
    {"2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11", false},
    {"r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16", false},
    {"3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22", false},
    {"r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18", false},
    {"4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22", false},
    {"3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26", false},
    {"6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1", false},
    {"3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1", false},
    {"2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1 moves g5g6 f3e3 g6g5 e3f3", false},
    {"8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1", false},
    {"7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1", false},
    {"8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1", false},
    {"8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1", false},
    {"8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1", false},
    {"8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1", false},
    {"5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1", false},
    {"6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1", false},
    {"1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1", false},
    {"6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1", false},
    {"8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1", false},
    {"5rk1/q6p/2p3bR/1pPp1rP1/1P1Pp3/P3B1Q1/1K3P2/R7 w - - 93 90", false},
    {"4rrk1/1p1nq3/p7/2p1P1pp/3P2bp/3Q1Bn1/PPPB4/1K2R1NR w - - 40 21", false},
    {"r3k2r/3nnpbp/q2pp1p1/p7/Pp1PPPP1/4BNN1/1P5P/R2Q1RK1 w kq - 0 16", false},
    {"3Qb1k1/1r2ppb1/pN1n2q1/Pp1Pp1Pr/4P2p/4BP2/4B1R1/1R5K b - - 11 40", false},
    {"4k3/3q1r2/1N2r1b1/3ppN2/2nPP3/1B1R2n1/2R1Q3/3K4 w - - 5 1", false},
    {"8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1", false},
    {"8/8/8/5N2/8/p7/8/2NK3k w - - 0 1", false},
    {"8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1", false},
    {"8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1", false},
    {"8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1", false},
    {"8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1", false},
    {"8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124", false},
    {"6k1/3b3r/1p1p4/p1n2p2/1PPNpP1q/P3Q1p1/1R1RB1P1/5K2 b - - 0 1", false},
    {"r2r1n2/pp2bk2/2p1p2p/3q4/3PN1QP/2P3R1/P4PP1/5RK1 w - - 0 1", false},
    {"8/8/8/8/8/6k1/6p1/6K1 w - -", false},
    {"7k/7P/6K1/8/3B4/8/8/8 b - -", false},
    {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1 moves g2g3 d7d5 d2d4 c8h3 c1g5 e8d6 g5e7 f7f6", true},
};

// One pair of hash tables lent to every position, so an entry filled while evaluating one position
// can serve another with the same key. The trailing () zero-initialises the entries, so none
// starts with garbage in its key.
struct Tables {
  std::unique_ptr<MaterialEntry[]> material{new MaterialEntry[MATERIAL_TABLE_SIZE]()};
  std::unique_ptr<PawnEntry[]> pawns{new PawnEntry[PAWN_TABLE_SIZE]()};
};

// Returns a position with its buffers and tables attached but no board yet; the caller must run
// pos_set before using it. The position borrows the raw table pointers, so the Tables object has
// to outlive it.
PositionPtr new_position(const Tables& t) {
  PositionPtr pos(position_new(64, 256));
  // Starting at slot 1 leaves slot 0 as a predecessor, whose moveListEnd marks where this
  // position's moves begin in the buffer.
  pos->state = pos->stateStack + 1;
  pos->stateStack->moveListEnd = pos->moveBuffer;
  pos->materialTable = t.material.get();
  pos->pawnTable = t.pawns.get();
  return pos;
}

// Sets up an entry: a FEN, optionally followed by "moves" and moves in UCI text.
void set_entry(Position* pos, const BenchEntry& e) {
  std::string text = e.text;
  size_t at = text.find(" moves ");
  // Without a move list, at is npos and substr returns the whole text, so plain FENs take the same
  // path.
  pos_set(pos, text.substr(0, at).c_str(), e.chess960);
  if (at == std::string::npos) return;
  // 7 is the length of " moves ", so for "... moves g2g4" the stream starts at "g2g4".
  std::istringstream moves(text.substr(at + 7));
  for (std::string token; moves >> token;) {
    // The list is rebuilt for every token because each move played changes what is legal. A token
    // that matches no legal move leaves the position as it was, and the next token is tried from
    // there.
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos, list);
    for (ScoredMove* m = list; m < end; ++m) {
      char buf[8];
      if (token == uci_move(buf, m->move, e.chess960)) {
        do_move(pos, m->move, gives_check(pos, m->move));
        // Once the move is played the list describes the previous position, so the scan has to
        // stop here.
        break;
      }
    }
  }
}

}  // namespace

int main() {
  init_static_tables();
  // Declared before the positions so that it is destroyed after them; they hold raw pointers into
  // it.
  Tables tables;

  // The bench positions and every position one move from them, each in its own Position.
  std::vector<PositionPtr> positions;
  for (const auto& e : Entries) {
    PositionPtr root = new_position(tables);
    set_entry(root.get(), e);
    char fen[128];
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(root.get(), list);
    for (ScoredMove* m = list; m < end; ++m) {
      do_move(root.get(), m->move, gives_check(root.get(), m->move));
      pos_fen(root.get(), fen);
      PositionPtr child = new_position(tables);
      // Going through FEN text gives the child its own board and state stack, independent of the
      // root, which goes on to the next move.
      pos_set(child.get(), fen, e.chess960);
      positions.push_back(std::move(child));
      // Every move in the list belongs to the root position, so it must be restored before the
      // next one is made.
      undo_move(root.get(), m->move);
    }
    // Added after its children, once all moves are undone. An entry with no legal moves, such as
    // the mated king on h8, contributes just itself.
    positions.push_back(std::move(root));
  }

  constexpr int Rounds = 1000;
  using Clock = std::chrono::steady_clock;
  // Summing and printing the results keeps the compiler from discarding the evaluations. Each
  // position is counted 2 x (1 + 1000) = 2002 times: one warm-up and 1000 timed passes for each
  // table mode.
  int64_t checksum = 0;

  for (bool cold : {false, true}) {
    for (auto& p : positions) checksum += evaluate_classical(p.get());  // warm-up pass
    auto start = Clock::now();
    for (int r = 0; r < Rounds; ++r)
      for (auto& p : positions) {
        // This runs inside the timed loop, so the cold figure includes the cost of the two key
        // writes as well as that of refilling the entries.
        if (cold) {
          // The index must be the one the evaluation probes with, or a different entry is
          // invalidated and the run stays warm. Shifting a 64-bit key right by 51 keeps its top 13
          // bits, an index from 0 to 8191.
          tables.material[p->state->materialKey >> 51].key = 0;
          // Masking with size - 1 equals a modulo only while the size is a power of two: with 8
          // entries, key 45 gives 45 & 7 = 5.
          tables.pawns[p->state->pawnKey & (PAWN_TABLE_SIZE - 1)].key = 0;
        }
        checksum += evaluate_classical(p.get());
      }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // For example, 2000 positions over 1000 rounds are 2,000,000 evaluations; in 2 s that prints
    // as 1,000,000 per second and 1000 ns each.
    double evals = double(Rounds) * double(positions.size());
    std::printf("%s tables: %zu positions x %d rounds, %.3f s, %.0f evaluations/s (%.0f ns each)\n",
                cold ? "cold" : "warm", positions.size(), Rounds, seconds, evals / seconds, seconds / evals * 1e9);
  }
  std::printf("checksum %lld\n", static_cast<long long>(checksum));
}
