// The tablebase registry: directories, the record pools and the material hash.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tablebases/tb_records.h"

constexpr int TB_HASH_SIZE = 4096;
constexpr int TB_PIECE_ENTRIES = 650;  // pawnless names the generator produces
constexpr int TB_PAWN_ENTRIES = 861;   // names with pawns

extern std::vector<std::string> paths;  // the directories of the path list, in order
extern TBHashSlot tbHash[TB_HASH_SIZE];
extern TBPieceEntry* pieceEntry;  // [TB_PIECE_ENTRIES]
extern TBPawnEntry* pawnEntry;    // [TB_PAWN_ENTRIES]
extern int tbNumPiece, tbNumPawn;
extern int numWdl, numDtm, numDtz;
extern std::mutex tbMutex;  // serialises the lazy loading of files

// All material names of three to seven pieces, each material once, in registration order.
std::vector<std::string> tb_table_names();

// Registers one material if its WDL file exists (internal to TB_init, exposed for tests).
void init_tb(const char* name);

// Unmaps every loaded kind of the record and frees its decoders.
void free_tb_entry(TBEntryHeader* e);

// The hash slot of a material key: the slot holding the key, or the empty slot that ends the search.
inline TBHashSlot* tb_hash_slot(Key key) {
  int i = int(key >> 52);
  while (tbHash[i].key != key && tbHash[i].key != 0) i = (i + 1) & (TB_HASH_SIZE - 1);
  return &tbHash[i];
}
