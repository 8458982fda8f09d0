// Forced mates: `go depth` and `go mate` find them and report "mate N", for both colours,
// with an under-promotion and in Chess960.
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "search_test_util.h"

namespace {

struct MateCase {
  const char* fen;
  int mateIn;        // moves
  const char* move;  // the mating move when it is the only one, else ""
  bool chess960;
};

// From the shared mate collection, plus two built for this test: Nf8 is the only mate, and in
// Chess960 the long castling b1a1 brings the rook to d1 with mate.
const MateCase kMates[] = {
    {"5K2/8/2qk4/2nPp3/3r4/6B1/B7/3R4 w - e6 0 1", 1, "d5e6", false},
    {"8/2N3p1/5b2/k1B2P2/pP4R1/8/K1nn4/8 b - b3 0 1", 1, "a4b3", false},
    {"2brrb2/8/p7/7Q/1p1kpPp1/1P1pN1K1/3P4/8 w - - 0 1", 2, "h5a5", false},
    {"3N3K/B2bRB2/1Qp4p/1R1pppp1/1P2k3/r3pNP1/2P1P3/b2r3q w - - 0 1", 2, "", false},
    {"1r5k/4NP1b/7K/8/6R1/8/8/8 w - - 0 1", 3, "", false},
    {"2rB4/1b1n1pp1/pn4Rp/1Q2NB2/2pK1k1r/3RN1pr/4P3/8 w - - 0 1", 3, "", false},
    {"1Q6/6p1/4n1p1/4p3/3Ppbp1/4pkN1/4N3/5K2 w - - 0 1", 4, "", false},
    {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - - 0 1", 4, "", false},
    {"1r3k2/8/p3Q3/P2p1p2/3P1q2/7P/1P3P1N/4R2K w - - 0 1", 5, "", false},
    {"3N4/2KN2pB/2P3P1/4R2n/1p1p1k1P/b2P1ppP/bp2n1p1/6q1 w - - 0 1", 5, "", false},
    {"6br/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 1, "f7f8n", false},
    {"2rkr3/2p1p3/8/1B6/8/8/8/RK6 w A - 0 1", 1, "b1a1", true},
};

// The same position with colours exchanged and the board mirrored top to bottom.
std::string flip_colours(const std::string& fen) {
  std::string board = fen.substr(0, fen.find(' '));
  std::string rest = fen.substr(fen.find(' ') + 1);
  std::vector<std::string> ranks;
  size_t start = 0;
  while (true) {
    size_t slash = board.find('/', start);
    ranks.push_back(board.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char& c : ranks[i])
      if (std::isalpha(static_cast<unsigned char>(c)))
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    out += ranks[i] + (i ? "/" : "");
  }
  std::istringstream fields(rest);
  std::string side, castling, ep, half, full;
  fields >> side >> castling >> ep >> half >> full;
  for (char& c : castling)
    if (std::isalpha(static_cast<unsigned char>(c)))
      c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  return out + " " + (side == "w" ? "b" : "w") + " " + castling + " " + ep + " " + half + " " + full;
}

std::string flip_move(const std::string& m) {
  if (m.empty()) return m;
  std::string f = m;
  f[1] = char('1' + ('8' - m[1]));
  f[3] = char('1' + ('8' - m[3]));
  return f;
}

class SearchMateTest : public SearchTest {
 protected:
  void check(const MateCase& c, const std::string& fen, const std::string& move, bool byMateLimit) {
    SCOPED_TRACE(fen + (byMateLimit ? " (go mate)" : " (go depth)"));
    search_clear();
    Limits = {};
    if (byMateLimit)
      Limits.mateLimit = c.mateIn;
    else
      Limits.depthLimit = 2 * c.mateIn + 6;
    const std::string out = think(fen, c.chess960);
    EXPECT_EQ(best_root_move().score, mate_in(2 * c.mateIn - 1));
    const std::string info = last_line(out, "info depth");
    EXPECT_NE(info.find("score mate " + std::to_string(c.mateIn) + " "), std::string::npos) << info;
    if (!move.empty()) {
      EXPECT_EQ(last_line(out, "bestmove").substr(9, move.size()), move) << out;
    }
    // A mate limit ends the search as soon as the mate is found.
    if (byMateLimit) {
      EXPECT_LT(Threads.pos[0]->completedDepth, 2 * c.mateIn + 8);
    }
  }
};

TEST_F(SearchMateTest, FindsForcedMatesForBothColours) {
  for (const MateCase& c : kMates) {
    for (bool byMateLimit : {false, true}) {
      check(c, c.fen, c.move, byMateLimit);
      if (!c.chess960) check(c, flip_colours(c.fen), flip_move(c.move), byMateLimit);
    }
  }
}

TEST_F(SearchMateTest, NeverClaimsAShorterMateThanTheCollectionKnows) {
  REQUIRE_SHARED(dir);
  std::ifstream in(dir + "/data/epd/mates.epd");
  ASSERT_TRUE(in) << "mates.epd missing";
  // The first positions with a mate in 1 to 4: a mate shorter than the known one, or a score
  // that has the winning side losing, would mean a move or a defence was got wrong.
  std::string line;
  int tried = 0, solved = 0;
  while (std::getline(in, line) && tried < 30) {
    const size_t bm = line.find(" bm #");
    if (bm == std::string::npos) continue;
    const int n = std::atoi(line.c_str() + bm + 5);
    if (n < 1 || n > 4) continue;
    tried++;
    const std::string fen = line.substr(0, bm) + " 0 1";
    SCOPED_TRACE(fen);
    search_clear();
    Limits = {};
    Limits.depthLimit = 2 * n + 4;
    think(fen);
    const Value v = best_root_move().score;
    EXPECT_LE(v, mate_in(2 * n - 1));
    EXPECT_GT(v, VALUE_TB_LOSS_IN_MAX_PLY);
    solved += v >= mate_in(2 * n + 5);  // a forced mate at most three moves longer
  }
  EXPECT_EQ(tried, 30);
  EXPECT_GE(solved, 18) << "mates found among " << tried;  // 20 when this was written
}

}  // namespace
