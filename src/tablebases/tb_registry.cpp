/*
 * Registers the tables that can be probed. TB_init forgets the previous set, splits the path list
 * and passes each generated material name to init_tb, which looks for the files and, given a WDL
 * file, fills a record and enters it in the material hash. Files are opened here only to check
 * their size; a probe finds the record by material key and has it loaded on first use. Records,
 * their counts and the hash slots depend on each other and must be reset together.
 */
#include "tablebases/tb_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/psqt.h"
#include "tablebases/tb_file.h"
#include "tablebases/tb_index.h"
#include "tablebases/tbprobe.h"

std::vector<std::string> paths;
TBHashSlot tbHash[TB_HASH_SIZE];
// Both arrays are allocated once and kept across path changes; tbNumPiece and tbNumPawn count the
// records in use from the front.
TBPieceEntry* pieceEntry;
TBPawnEntry* pawnEntry;
int tbNumPiece, tbNumPawn;
int numWdl, numDtm, numDtz;
std::mutex tbMutex;

int TB_MaxCardinality, TB_MaxCardinalityDTM;
int TB_Cardinality, TB_CardinalityDTM, TB_ProbeDepth;
bool TB_UseRule50 = true, TB_RootInTB;

static bool pathInstalled;  // a non-empty path list is registered
static bool initialized;    // the index tables are built

// Names every material of three to seven pieces, kings included: 1511 names, 650 without pawns and
// 861 with. The record arrays must have room for them all.
std::vector<std::string> tb_table_names() {
  static const char L[] = "QRBNP";
  std::vector<std::string> names;
  auto add = [&](std::initializer_list<int> white, std::initializer_list<int> black) {
    std::string s = "K";
    for (int i : white) s += L[i];
    s += "vK";
    for (int i : black) s += L[i];
    names.push_back(s);
  };
  // Within a side the letters never decrease; the weaker side never outnumbers the stronger, and
  // with two pieces each the second pair never comes before the first.
  for (int a = 0; a < 5; a++) add({a}, {});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++) add({a}, {b});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++) add({a, b}, {});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = 0; c < 5; c++) add({a, b}, {c});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++) add({a, b, c}, {});
  // When both sides start with the same piece, d starts at b: after KRRvKRB, the name KRBvKRR
  // would be the same material again.
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = a; c < 5; c++)
        for (int d = (c == a ? b : c); d < 5; d++) add({a, b}, {c, d});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = 0; d < 5; d++) add({a, b, c}, {d});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = c; d < 5; d++) add({a, b, c, d}, {});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = c; d < 5; d++)
          for (int e = d; e < 5; e++) add({a, b, c, d, e}, {});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = c; d < 5; d++)
          for (int e = 0; e < 5; e++) add({a, b, c, d}, {e});
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = 0; d < 5; d++)
          for (int e = d; e < 5; e++) add({a, b, c}, {d, e});
  return names;
}

// Longest file name tried: a longer one is not looked for in that directory.
constexpr size_t MAX_FILE_NAME = 255;

enum class FileState { MISSING, INCOMPLETE, USABLE };

// Looks for name + suffix in the directories in order; the first that opens decides.
static FileState find_table_file(const std::string& name, const char* suffix) {
  for (const std::string& dir : paths) {
    const std::string fileName = dir + "/" + name + suffix;
    if (fileName.size() > MAX_FILE_NAME) continue;
    const int fd = open(fileName.c_str(), O_RDONLY);
    if (fd < 0) continue;
    struct stat st;
    const bool sized = fstat(fd, &st) == 0;
    close(fd);
    // The size must be 16 more than a multiple of 64: 80 or 144 bytes pass, 128 does not. A file
    // that fails also hides a good copy in a later directory.
    if (sized && st.st_size % 64 == 16) return FileState::USABLE;
    std::fprintf(stderr, "Incomplete tablebase file %s%s\n", name.c_str(), suffix);
    std::printf("info string Incomplete tablebase file %s%s\n", name.c_str(), suffix);
    std::fflush(stdout);
    return FileState::INCOMPLETE;
  }
  return FileState::MISSING;
}

static void hash_insert(Key key, TBEntryHeader* e) {
  // The top 12 bits of the key choose the first slot, 0 to 4095, and a taken slot passes the entry
  // to the next. The mask needs a power-of-two size, and the search ends only if a slot is free; a
  // full set of tables takes 3002.
  int i = int(key >> 52);
  while (tbHash[i].entry.load(std::memory_order_relaxed)) i = (i + 1) & (TB_HASH_SIZE - 1);
  tbHash[i].key = key;
  tbHash[i].entry.store(e, std::memory_order_relaxed);
}

void init_tb(const char* name) {
  // Without a WDL file the material gets no record, even if its other files exist.
  if (find_table_file(name, tbSuffix[TB_WDL]) != FileState::USABLE) return;

  // Piece counts by code; after the 'v' the pieces are black.
  int count[16] = {};
  int color = 0;
  for (const char* s = name; *s; s++) {
    switch (*s) {
      case 'P': count[PAWN | color]++; break;
      case 'N': count[KNIGHT | color]++; break;
      case 'B': count[BISHOP | color]++; break;
      case 'R': count[ROOK | color]++; break;
      case 'Q': count[QUEEN | color]++; break;
      case 'K': count[KING | color]++; break;
      case 'v': color = 8; break;
      default: break;
    }
  }
  Key key = 0, key2 = 0;
  // Black codes are the white ones plus 8, so i ^ 8 swaps the colours: for KQvK, key2 is the key
  // of a lone white king against king and queen.
  for (int i = 0; i < 16; i++) {
    key += uint64_t(count[i]) * matKey[i];
    key2 += uint64_t(count[i ^ 8]) * matKey[i];
  }

  const bool hasPawns = count[W_PAWN] || count[B_PAWN];
  TBEntryHeader* e = hasPawns ? static_cast<TBEntryHeader*>(&pawnEntry[tbNumPawn++])
                              : static_cast<TBEntryHeader*>(&pieceEntry[tbNumPiece++]);
  e->hasPawns = hasPawns;
  e->key = key;
  e->symmetric = key == key2;
  e->numPieces = 0;
  for (int i = 0; i < 16; i++) e->numPieces += count[i];
  numWdl++;
  e->hasDtm = find_table_file(name, tbSuffix[TB_DTM]) == FileState::USABLE;
  numDtm += e->hasDtm;
  e->hasDtz = find_table_file(name, tbSuffix[TB_DTZ]) == FileState::USABLE;
  numDtz += e->hasDtz;

  TB_MaxCardinality = std::max(TB_MaxCardinality, int(e->numPieces));
  if (e->hasDtm) TB_MaxCardinalityDTM = std::max(TB_MaxCardinalityDTM, int(e->numPieces));
  // The record may have served another table under an earlier path list; a ready flag left set
  // would make probes skip loading.
  for (int k = 0; k < 3; k++) {
    e->ready[k].store(false, std::memory_order_relaxed);
    e->mapping[k] = nullptr;
    e->mappedSize[k] = 0;
  }

  // The leading colour: fewer pawns when both have some, the only one otherwise, white on a tie.
  if (hasPawns) {
    auto* pe = static_cast<TBPawnEntry*>(e);
    pe->pawnCount[0] = uint8_t(count[W_PAWN]);
    pe->pawnCount[1] = uint8_t(count[B_PAWN]);
    // KPPvKP has counts 2 and 1 and is stored as 1, 2; KQvKP has 0 and 1 and becomes 1, 0.
    if (count[B_PAWN] && (!count[W_PAWN] || count[W_PAWN] > count[B_PAWN]))
      std::swap(pe->pawnCount[0], pe->pawnCount[1]);
  } else {
    // KRRvK has only the kings as singles, which gives 2; KQvK gives 3 and is not encoded by the
    // kings.
    int singles = 0;
    for (int i = 0; i < 16; i++) singles += count[i] == 1;
    static_cast<TBPieceEntry*>(e)->kkEncoding = singles == 2;
  }

  hash_insert(key, e);
  // Both colourings lead to one record, and the probe compares its key with the position's to
  // decide on flipping.
  if (key2 != key) hash_insert(key2, e);
}

static void release_all_records() {
  for (int i = 0; i < tbNumPiece; i++) free_tb_entry(&pieceEntry[i]);
  for (int i = 0; i < tbNumPawn; i++) free_tb_entry(&pawnEntry[i]);
}

// No other thread may probe meanwhile, since records and slots are rewritten without tbMutex.
void TB_init(const char* path) {
  if (!initialized) {
    tb_index_init();
    initialized = true;
  }

  // Drop the previous list and everything loaded under it.
  if (pathInstalled) {
    paths.clear();
    release_all_records();
    pathInstalled = false;
  }
  // The counts bound the loops of release_all_records, so they are cleared only after it has run.
  numDtz = numDtm = numWdl = tbNumPawn = tbNumPiece = 0;
  TB_MaxCardinalityDTM = TB_MaxCardinality = 0;
  for (TBHashSlot& slot : tbHash) {
    slot.key = 0;
    slot.entry.store(nullptr, std::memory_order_relaxed);
  }

  const std::string_view list(path);
  if (list.empty() || list == "<empty>") return;

  // Directories separated by ':'; empty components are skipped.
  for (size_t start = 0; start <= list.size();) {
    // For "a::b" the ranges are 0-1, 2-2 (skipped) and 3-4; start then becomes 5, past the size of
    // 4, and the loop ends.
    size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) paths.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  pathInstalled = true;

  if (!pieceEntry) {
    pieceEntry = new (std::nothrow) TBPieceEntry[TB_PIECE_ENTRIES]();
    pawnEntry = new (std::nothrow) TBPawnEntry[TB_PAWN_ENTRIES]();
    if (!pieceEntry || !pawnEntry) {
      std::fprintf(stderr, "Out of memory.\n");
      std::exit(1);
    }
  }

  for (const std::string& name : tb_table_names()) init_tb(name.c_str());

  std::printf("info string Found %d WDL, %d DTM and %d DTZ tablebase files.\n", numWdl, numDtm, numDtz);
  std::fflush(stdout);
}

// Paths, counts and hash slots stay registered, unlike in TB_free.
void TB_release() { release_all_records(); }

void TB_free() {
  // The slots point into the arrays, so they are cleared before the arrays are deleted. The null
  // pointers below let a later TB_init allocate again.
  TB_init("");
  delete[] pieceEntry;
  delete[] pawnEntry;
  pieceEntry = nullptr;
  pawnEntry = nullptr;
}
