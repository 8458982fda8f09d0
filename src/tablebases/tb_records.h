// The records of the tablebase registry: one per material, with the decoding state of each file kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/types.h"

// File kinds; the order indexes the suffix and magic tables and every per-kind array.
enum TBKind { TB_WDL = 0, TB_DTM = 1, TB_DTZ = 2 };

// How a sub-table's index is built: pawnless, pawns split by the leading pawn's file, or by its rank.
enum TBEncoding { ENC_PIECE = 0, ENC_FILE = 1, ENC_RANK = 2 };

// Decoding state of one compressed sub-table. Allocated as one block: the fixed fields, then
// codeBase (one entry per code length), then symbolLength (one byte per symbol).
struct TBDecoder {
  const uint8_t* indexTable;     // 6 bytes per entry: 32-bit block number, 16-bit position
  const uint8_t* sizeTable;      // 16-bit entries: values in the block minus one
  const uint8_t* blocks;         // block b starts at blocks + (b << blockSizeLog2)
  const uint8_t* offsets;        // 16-bit entries: first symbol of each code length from minCodeLength on
  uint8_t* symbolLength;         // per symbol: values it expands to, minus one
  const uint8_t* symbolPattern;  // 3 bytes per symbol
  uint8_t blockSizeLog2;
  uint8_t indexBits;  // 0 marks a constant sub-table
  uint8_t minCodeLength;
  uint8_t maxCodeLength;
  uint8_t constantValue[2];
  uint64_t* codeBase;  // [length - minCodeLength], left-aligned smallest code of each length

  // Bounds that keep a damaged file from steering the decoder outside its mapping.
  uint64_t numIndices;   // values in the sub-table
  uint32_t numBlocks;    // blocks holding data
  uint32_t sizeEntries;  // entries of the size table (a few more than the blocks)
  uint32_t numSymbols;
  const uint8_t* mappingEnd;  // one past the last byte of the file
};

struct TBDecoderDeleter {
  void operator()(TBDecoder* d) const;
};
using TBDecoderPtr = std::unique_ptr<TBDecoder, TBDecoderDeleter>;

// One sub-table: a group of a file (the whole table, or one file or rank of the leading pawn)
// for one side to move.
struct TBSubtable {
  TBDecoderPtr decoder;   // null for side 1 of a file that stores one side only
  uint64_t factor[7];     // multiplier of the piece group starting at each list position
  uint8_t pieceCodes[7];  // piece code of each list position, as the file describes it
  uint8_t groupSize[7];   // pieces of the group starting at each position, 0 elsewhere
};

// The common head of both record kinds.
struct TBEntryHeader {
  Key key;                     // material as named, the first-named side playing white
  const uint8_t* mapping[3];   // [kind] read-only mapping of the file, or null
  uint64_t mappedSize[3];      // [kind]
  std::atomic<bool> ready[3];  // [kind] mapped and decoded
  uint8_t numPieces;           // kings included
  bool symmetric;              // both sides own the same pieces
  bool hasPawns;
  bool hasDtm;
  bool hasDtz;

  ~TBEntryHeader();
};

// Pawnless material.
struct TBPieceEntry : TBEntryHeader {
  bool kkEncoding;  // the two kings are the only single pieces
  bool dtmLossOnly;
  TBSubtable wdl[2];  // [side]
  TBSubtable dtm[2];  // [side]
  TBSubtable dtz[1];
  const uint8_t* dtmMap;
  uint16_t dtmMapIndex[2][2];  // [side][map]
  const uint8_t* dtzMap;
  uint16_t dtzMapIndex[4];  // [map]
  uint8_t dtzFlags[1];
  // Entries of each value map, for bounds checks of the mapped values.
  uint16_t dtmMapCount[2][2];  // [side][map]
  uint16_t dtzMapCount[4];     // [map]
};

// Material with pawns.
struct TBPawnEntry : TBEntryHeader {
  uint8_t pawnCount[2];  // pawns of the leading colour, pawns of the other colour
  bool dtmLossOnly;
  TBSubtable wdl[2][4];  // [side][file a-d of the leading pawn]
  TBSubtable dtm[2][6];  // [side][rank 2-7 of the leading pawn]
  TBSubtable dtz[4];     // [file]
  const uint8_t* dtmMap;
  uint16_t dtmMapIndex[6][2][2];  // [rank][side][map]
  const uint8_t* dtzMap;
  uint16_t dtzMapIndex[4][4];  // [file][map]
  uint8_t dtzFlags[4];         // [file]
  bool dtmColorsSwapped;
  uint16_t dtmMapCount[6][2][2];  // [rank][side][map]
  uint16_t dtzMapCount[4][4];     // [file][map]
};

// One slot of the material hash. The entry is read by all searchers and cleared under the
// loading lock when a table fails to load, hence atomic.
struct TBHashSlot {
  Key key;
  std::atomic<TBEntryHeader*> entry;
};

// The sub-table of a kind for a side and a group (file or rank of the leading pawn, 0 when pawnless).
inline TBSubtable* tb_subtable(TBEntryHeader* e, TBKind kind, int side, int group) {
  if (!e->hasPawns) {
    auto* pe = static_cast<TBPieceEntry*>(e);
    return kind == TB_WDL ? &pe->wdl[side] : kind == TB_DTM ? &pe->dtm[side] : &pe->dtz[0];
  }
  auto* pe = static_cast<TBPawnEntry*>(e);
  return kind == TB_WDL ? &pe->wdl[side][group] : kind == TB_DTM ? &pe->dtm[side][group] : &pe->dtz[group];
}

// Groups of a file of a kind: 1 pawnless, 4 files for WDL and DTZ with pawns, 6 ranks for DTM.
inline int tb_num_groups(const TBEntryHeader* e, TBKind kind) { return !e->hasPawns ? 1 : kind == TB_DTM ? 6 : 4; }

// Sides a kind can store: DTZ files hold one.
inline int tb_num_sides(TBKind kind) { return kind == TB_DTZ ? 1 : 2; }
