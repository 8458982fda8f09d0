// velmar-datagen: self-play games with Velmar's own search, written as training records.
//
//   velmar-datagen --out DIR [--shards N] [--first-seed S] [--shard-positions P] [--nodes K]
//                  [--workers W] [--chess960-percent C] [--hash MiB] [--eval classical|hybrid|pure]
//
// Every shard is one seed: its games, and so its file DIR/shard-SEED.bin, depend only on the seed
// and the settings. Shards already in DIR are kept, so an interrupted run resumes where it stopped,
// and shards made on different machines concatenate. Workers are forked processes, one per core.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/notation.h"
#include "board/position_alloc.h"
#include "board/root_moves.h"
#include "board/zobrist.h"
#include "eval/evaluate.h"
#include "frontend/options.h"
#include "frontend/startup.h"
#include "frontend/uci.h"
#include "moves/movegen.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tools/datagen/training_record.h"

namespace {

// Openings: a few random plies, kept when a search finds them roughly balanced.
constexpr int MIN_RANDOM_PLIES = 6;
constexpr int RANDOM_PLY_SPREAD = 5;  // 6..10 random plies
constexpr int BALANCED_LIMIT = 200;   // |score| of an acceptable opening, about one pawn

// Positions whose score is this large are decided and teach little; games end there.
constexpr int DECIDED_SCORE = 2500;
constexpr int DECIDED_PLIES = 4;  // consecutive decided scores that end a game
// Long, level games are adjudicated drawn.
constexpr int DRAW_FROM_PLY = 80;
constexpr int DRAW_SCORE = 20;
constexpr int DRAW_PLIES = 10;
constexpr int MAX_GAME_PLIES = 400;

struct RunSettings {
  std::string out;
  int shards = 1;
  long firstSeed = 1;
  int shardPositions = 100000;
  long nodes = 5000;
  int workers = 0;
  int chess960Percent = 20;
  int hash = 16;
  std::string eval = "classical";
  int openings = 0;  // > 0: print this many balanced openings instead of making shards
};

// Counters shared by the workers and the parent.
struct Progress {
  std::atomic<uint64_t> positions;
  std::atomic<uint64_t> games;
  std::atomic<int> nextShard;
};

void usage() {
  std::printf(
      "velmar-datagen: self-play training data\n"
      "  --out DIR              folder of the shards (created if missing)\n"
      "  --shards N             number of shards to make (default 1)\n"
      "  --first-seed S         seed of the first shard; shard i has seed S + i (default 1)\n"
      "  --shard-positions P    positions per shard, whole games (default 100000)\n"
      "  --nodes K              nodes searched per move (default 5000)\n"
      "  --workers W            worker processes (default: all cores)\n"
      "  --chess960-percent C   games from Chess960 start positions (default 20)\n"
      "  --hash MiB             transposition table per worker (default 16)\n"
      "  --eval MODE            classical, hybrid or pure (default classical)\n"
      "  --openings N           print N balanced openings (start FEN, then the moves, one per line)\n"
      "                         from the first seed instead of making shards; --out is not needed\n");
}

bool parse(int argc, char** argv, RunSettings* s) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return false;
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--out") s->out = v;
    else if (a == "--shards") s->shards = std::atoi(v.c_str());
    else if (a == "--first-seed") s->firstSeed = std::atol(v.c_str());
    else if (a == "--shard-positions") s->shardPositions = std::atoi(v.c_str());
    else if (a == "--nodes") s->nodes = std::atol(v.c_str());
    else if (a == "--workers") s->workers = std::atoi(v.c_str());
    else if (a == "--chess960-percent") s->chess960Percent = std::atoi(v.c_str());
    else if (a == "--hash") s->hash = std::atoi(v.c_str());
    else if (a == "--eval") s->eval = v;
    else if (a == "--openings") s->openings = std::atoi(v.c_str());
    else return false;
  }
  if (s->workers <= 0) s->workers = int(std::thread::hardware_concurrency());
  return (!s->out.empty() || s->openings > 0) && s->shards > 0 && s->shardPositions > 0 && s->nodes > 0;
}

std::string shard_path(const RunSettings& s, long seed) {
  char name[64];
  std::snprintf(name, sizeof name, "/shard-%06ld.bin", seed);
  return s.out + name;
}

// --- One worker's engine -------------------------------------------------------------------

struct Game {
  std::string startFen;
  bool chess960 = false;
  std::vector<Move> moves;
  std::vector<Key> keys;  // key after each ply, start position first
};

struct Searcher {
  PositionPtr root{position_new(215, 1000)};
  std::string command;
};

// Sets the searcher's root to the game's current position, as `position` does for a GUI.
Position* set_root(Searcher* s, const Game& g) {
  s->command = "fen " + g.startFen + " moves";
  char buf[8];
  Position* pos = s->root.get();
  pos->isChess960 = g.chess960;
  for (Move m : g.moves) s->command += std::string(" ") + uci_move(buf, m, g.chess960);
  option_set_by_name("UCI_Chess960", g.chess960 ? "true" : "false");
  position(pos, s->command.data());
  return pos;
}

// A fixed-node search of the root set by set_root: the best move and its score (side to move's view).
Move search(Position* root, long nodes, int* score) {
  Limits = {};
  Limits.nodeLimit = nodes;
  Limits.startTime = time_now_ms();
  start_thinking(root, false);
  thread_wait_until_sleeping(Threads.pos[0]);
  const RootMove& best = Threads.pos[0]->rootMoves->move[0];
  *score = best.score;
  return Threads.pos[0]->rootMoves->size ? best.pv[0] : MOVE_NONE;
}

std::string chess960_start(uint64_t* rng) {
  char rank[9] = "........";
  auto place = [&](int nth, char piece) {  // on the nth empty square
    for (int f = 0; f < 8; f++)
      if (rank[f] == '.' && nth-- == 0) {
        rank[f] = piece;
        return;
      }
  };
  rank[2 * (prng_rand(rng) % 4) + 1] = 'B';  // light-squared bishop
  rank[2 * (prng_rand(rng) % 4)] = 'B';      // dark-squared bishop
  place(int(prng_rand(rng) % 6), 'Q');
  place(int(prng_rand(rng) % 5), 'N');
  place(int(prng_rand(rng) % 4), 'N');
  place(0, 'R');
  place(0, 'K');
  place(0, 'R');
  std::string white = rank, black = rank;
  for (char& c : black) c = char(c + 32);
  // Castling rights by rook files, so Chess960 rooks are never ambiguous.
  std::string rights;
  for (int f = 7; f >= 0; f--)
    if (rank[f] == 'R') rights += char('A' + f);
  std::string lower = rights;
  for (char& c : lower) c = char(c + 32);
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + lower + " - 0 1";
}

// A random legal move, or MOVE_NONE when the position has none.
Move random_move(Position* pos, uint64_t* rng) {
  ScoredMove list[MAX_MOVES];
  const int n = int(generate_legal(pos, list) - list);
  return n ? list[prng_rand(rng) % n].move : MOVE_NONE;
}

bool has_legal_move(Position* pos) {
  ScoredMove list[MAX_MOVES];
  return generate_legal(pos, list) != list;
}

// A start position and a few random plies, accepted when the search finds it roughly balanced.
void make_opening(Searcher* s, Game* g, uint64_t* rng, const RunSettings& set) {
  for (;;) {
    g->chess960 = int(prng_rand(rng) % 100) < set.chess960Percent;
    g->startFen = g->chess960 ? chess960_start(rng) : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    g->moves.clear();
    const int plies = MIN_RANDOM_PLIES + int(prng_rand(rng) % RANDOM_PLY_SPREAD);
    bool ok = true;
    for (int i = 0; i < plies && ok; i++) {
      Position* pos = set_root(s, *g);
      Move m = random_move(pos, rng);
      ok = m != MOVE_NONE;
      if (ok) g->moves.push_back(m);
    }
    Position* pos = set_root(s, *g);
    if (!ok || !has_legal_move(pos)) continue;
    // Every check starts from empty tables, so a shard never depends on what its process did before.
    search_clear();
    int score;
    if (search(pos, set.nodes, &score) != MOVE_NONE && std::abs(score) <= BALANCED_LIMIT) return;
  }
}

bool insufficient_material(const Position* pos) {
  const Bitboard heavy = pos->piecesByType[PAWN] | pos->piecesByType[ROOK] | pos->piecesByType[QUEEN];
  const Bitboard minors = pos->piecesByType[KNIGHT] | pos->piecesByType[BISHOP];
  return !heavy && __builtin_popcountll(minors) <= 1;
}

// Threefold repetition or the fifty-move rule, on the game's own history.
bool drawn_by_rule(const Position* pos, const Game& g) {
  if (pos->state->halfmoveClock >= 100) return true;
  int seen = 0;
  const Key now = pos->state->key;
  const int back = std::min<int>(pos->state->halfmoveClock, int(g.keys.size()) - 1);
  for (int d = 0; d <= back; d++) seen += g.keys[g.keys.size() - 1 - d] == now;
  return seen >= 3;
}

bool is_quiet(const Position* pos, Move m) {
  if (type_of_move(m) == CASTLING) return true;
  return type_of_move(m) == NORMAL && pos->board[to_sq(m)] == NO_PIECE;
}

// Plays one game; appends its kept positions with the result to `out`.
void play_game(Searcher* s, uint64_t* rng, const RunSettings& set, std::vector<TrainingRecord>* out) {
  Game g;
  make_opening(s, &g, rng, set);
  search_clear();
  const size_t first = out->size();
  std::vector<int8_t> moverIsWhite;
  int result = 0;  // White's view
  int decided = 0, level = 0;
  {
    Position* pos = set_root(s, g);
    g.keys.assign(1, pos->state->key);
  }
  for (;;) {
    Position* pos = set_root(s, g);
    const int ply = int(g.moves.size());
    if (!has_legal_move(pos)) {
      result = pos->state->checkers ? (pos->sideToMove == WHITE ? -1 : 1) : 0;
      break;
    }
    if (drawn_by_rule(pos, g) || insufficient_material(pos) || ply >= MAX_GAME_PLIES) break;

    int score;
    const Move m = search(pos, set.nodes, &score);
    const int whiteScore = pos->sideToMove == WHITE ? score : -score;

    // Adjudication: a decided score held by both sides, or a long level stretch.
    decided = std::abs(score) >= DECIDED_SCORE ? decided + 1 : 0;
    if (decided >= DECIDED_PLIES || std::abs(score) >= VALUE_TB_WIN_IN_MAX_PLY) {
      result = whiteScore > 0 ? 1 : -1;
      break;
    }
    level = ply >= DRAW_FROM_PLY && std::abs(score) <= DRAW_SCORE ? level + 1 : 0;
    if (level >= DRAW_PLIES) break;

    // Quiet, undecided positions out of check teach the evaluation.
    if (!pos->state->checkers && is_quiet(pos, m) && std::abs(score) < DECIDED_SCORE) {
      out->push_back(pack_position(pos, score, ply));
      moverIsWhite.push_back(pos->sideToMove == WHITE);
    }
    g.moves.push_back(m);
    do_move(pos, m, gives_check(pos, m));
    g.keys.push_back(pos->state->key);
  }
  for (size_t i = first; i < out->size(); i++)
    (*out)[i].result = int8_t(moverIsWhite[i - first] ? result : -result);
}

void make_shard(const RunSettings& set, long seed, Progress* progress) {
  Searcher s;
  uint64_t rng;
  prng_init(&rng, uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1);
  std::vector<TrainingRecord> records;
  while (int(records.size()) < set.shardPositions) {
    const size_t before = records.size();
    play_game(&s, &rng, set, &records);
    progress->positions += records.size() - before;
    progress->games++;
  }
  const std::string path = shard_path(set, seed), part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f || std::fwrite(records.data(), sizeof(TrainingRecord), records.size(), f) != records.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", part.c_str());
    std::_Exit(1);
  }
  std::rename(part.c_str(), path.c_str());
}

// The engine of one process, its own output sent to /dev/null.
void engine_init(const RunSettings& set) {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  init_static_tables();
  threads_init();
  options_init();
  option_set_by_name("Hash", std::to_string(set.hash));
  option_set_by_name("Use NNUE", set.eval);
  // Scores are labels: no contempt bias toward the side to move.
  option_set_by_name("Contempt", "0");
  process_delayed_settings();
}

void worker(const RunSettings& set, Progress* progress) {
  engine_init(set);
  for (int i; (i = progress->nextShard++) < set.shards;) {
    const long seed = set.firstSeed + i;
    struct stat st;
    if (stat(shard_path(set, seed).c_str(), &st) == 0) continue;
    make_shard(set, seed, progress);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

long shards_present(const RunSettings& set) {
  long n = 0;
  struct stat st;
  for (int i = 0; i < set.shards; i++) n += stat(shard_path(set, set.firstSeed + i).c_str(), &st) == 0;
  return n;
}

// Balanced openings for matches, one per line: the start FEN, a bar, and the moves.
int print_openings(const RunSettings& set) {
  const int out = dup(1);
  engine_init(set);
  FILE* f = fdopen(out, "w");
  Searcher s;
  uint64_t rng;
  prng_init(&rng, uint64_t(set.firstSeed) * 0x9E3779B97F4A7C15ull + 1);
  char buf[8];
  for (int i = 0; i < set.openings; i++) {
    Game g;
    make_opening(&s, &g, &rng, set);
    std::fprintf(f, "%s|", g.startFen.c_str());
    for (size_t k = 0; k < g.moves.size(); k++) std::fprintf(f, "%s%s", k ? " " : "", uci_move(buf, g.moves[k], g.chess960));
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunSettings set;
  if (!parse(argc, argv, &set)) {
    usage();
    return argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) ? 0 : 2;
  }
  if (set.openings > 0) return print_openings(set);
  mkdir(set.out.c_str(), 0755);
  auto* progress = static_cast<Progress*>(
      mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (progress) Progress{};

  const long done = shards_present(set);
  const uint64_t wanted = uint64_t(set.shards - done) * uint64_t(set.shardPositions);
  std::fprintf(stderr, "%ld of %d shards present; making about %llu positions with %d workers, %ld nodes per move\n",
               done, set.shards, (unsigned long long)wanted, set.workers, set.nodes);
  std::vector<pid_t> children;
  for (int w = 0; w < set.workers; w++) {
    const pid_t pid = fork();
    if (pid == 0) worker(set, progress);
    children.push_back(pid);
  }

  const auto t0 = std::chrono::steady_clock::now();
  int running = int(children.size()), failed = 0;
  while (running > 0) {
    for (int i = 0; i < 100 && running > 0; i++) {
      int status;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        running--;
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t n = progress->positions;
    const double rate = n / std::max(secs, 1e-9);
    const double left = rate > 0 && wanted > n ? (wanted - n) / rate : 0;
    std::fprintf(stderr, "%llu positions, %llu games, %.0f positions/s, about %.0f min left\n",
                 (unsigned long long)n, (unsigned long long)progress->games.load(), rate, left / 60);
  }
  std::fprintf(stderr, "%ld of %d shards present\n", shards_present(set), set.shards);
  return failed ? 1 : 0;
}
