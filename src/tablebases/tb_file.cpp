#include "tablebases/tb_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "board/psqt.h"
#include "tablebases/tb_decode.h"
#include "tablebases/tb_index.h"
#include "tablebases/tb_registry.h"

const char* const tbSuffix[3] = {".rtbw", ".rtbm", ".rtbz"};
const uint32_t tbMagic[3] = {0x5D23E871, 0x88AC504B, 0xA50C66D7};

void TBDecoderDeleter::operator()(TBDecoder* d) const { ::operator delete(d); }

namespace {

// A bounded cursor over the mapping: every read and skip is checked against the file's end, and
// the first failure sticks, so the set-up below reads as the layout and checks once at the end.
struct Cursor {
  const uint8_t* base;
  const uint8_t* end;
  const uint8_t* ptr;
  bool ok = true;

  uint64_t offset() const { return uint64_t(ptr - base); }
  bool has(uint64_t n) {
    if (ok && uint64_t(end - ptr) < n) ok = false;
    return ok;
  }
  const uint8_t* take(uint64_t n) {
    if (!has(n)) return nullptr;
    const uint8_t* p = ptr;
    ptr += n;
    return p;
  }
  uint32_t u8() { return has(1) ? *take(1) : 0; }
  uint32_t u16() { return has(2) ? read_le16(take(2)) : 0; }
  void align(uint64_t a) { take((a - offset() % a) % a); }
  void fail() { ok = false; }
};

// Section sizes of one sub-table: index table, size table, data.
struct SectionSizes {
  uint64_t index = 0, size = 0, data = 0;
};

// Symbol lengths by a depth-first walk of the pair tree (iterative, so a deep dictionary cannot
// exhaust the stack). Fails on a reference past the dictionary, a cycle, or a run longer than a
// length byte can hold.
bool calc_symLen(TBDecoder* d, uint32_t root, uint8_t* done, uint16_t* stack) {
  enum : uint8_t { NEW = 0, ACTIVE = 1, DONE = 2 };
  int top = 0;
  stack[top++] = uint16_t(root);
  done[root] = ACTIVE;
  while (top > 0) {
    const uint32_t s = stack[top - 1];
    const uint8_t* w = d->symbolPattern + 3 * s;
    const uint32_t left = ((w[1] & 15) << 8) | w[0];
    const uint32_t right = (w[2] << 4) | (w[1] >> 4);
    if (right == 0xFFF) {
      d->symbolLength[s] = 0;
      done[s] = DONE;
      top--;
      continue;
    }
    if (left >= d->numSymbols || right >= d->numSymbols) return false;
    bool descended = false;
    for (uint32_t child : {left, right}) {
      if (done[child] == ACTIVE) return false;
      if (done[child] == NEW) {
        done[child] = ACTIVE;
        stack[top++] = uint16_t(child);
        descended = true;
        break;
      }
    }
    if (descended) continue;
    const uint32_t len = d->symbolLength[left] + d->symbolLength[right] + 1u;
    if (len > 255) return false;
    d->symbolLength[s] = uint8_t(len);
    done[s] = DONE;
    top--;
  }
  return true;
}

// Parses the decoder header at the cursor for a sub-table of n values. Returns null (with the
// cursor failed) when the header cannot describe a decodable sub-table.
TBDecoderPtr setup_pairs(Cursor* c, uint64_t n, SectionSizes* sizes, uint8_t* flags, TBKind kind) {
  const uint8_t* d = c->take(2);
  if (!d) return nullptr;
  *flags = d[0];
  *sizes = SectionSizes{};

  // A constant sub-table: one value for every index, nothing stored.
  if (d[0] & 0x80) {
    TBDecoderPtr dec(static_cast<TBDecoder*>(::operator new(sizeof(TBDecoder))));
    *dec = TBDecoder{};
    dec->constantValue[0] = kind == TB_WDL ? d[1] : 0;
    if (kind == TB_WDL && d[1] > 4) c->fail();
    dec->numIndices = n;
    dec->mappingEnd = c->end;
    return c->ok ? std::move(dec) : nullptr;
  }

  const uint8_t* h = c->take(8);  // bytes 2..9
  if (!h) return nullptr;
  const uint32_t blockSizeLog2 = d[1], indexBits = h[0], extra = h[1];
  const uint32_t numBlocks = read_le32(h + 2);
  const uint32_t maxLen = h[6], minLen = h[7];
  // Lengths up to 32 bits always fit the bit reader; a span of 2^31 values keeps lit in 32 bits.
  if (indexBits < 1 || indexBits > 31 || blockSizeLog2 > 31 || minLen < 1 || maxLen < minLen || maxLen > 32 ||
      numBlocks == 0) {
    c->fail();
    return nullptr;
  }
  const uint32_t lengths = maxLen - minLen + 1;
  const uint8_t* offsets = c->take(2 * lengths);
  const uint32_t numSymbols = c->u16();
  const uint8_t* pattern = c->take(3 * uint64_t(numSymbols));
  if (numSymbols & 1) c->take(1);
  if (!c->ok || numSymbols == 0 || numSymbols > 4095) {
    c->fail();
    return nullptr;
  }

  const size_t bytes = sizeof(TBDecoder) + lengths * sizeof(uint64_t) + numSymbols;
  TBDecoderPtr dec(static_cast<TBDecoder*>(::operator new(bytes)));
  *dec = TBDecoder{};
  dec->codeBase = reinterpret_cast<uint64_t*>(dec.get() + 1);
  dec->symbolLength = reinterpret_cast<uint8_t*>(dec->codeBase + lengths);
  dec->offsets = offsets;
  dec->symbolPattern = pattern;
  dec->blockSizeLog2 = uint8_t(blockSizeLog2);
  dec->indexBits = uint8_t(indexBits);
  dec->minCodeLength = uint8_t(minLen);
  dec->maxCodeLength = uint8_t(maxLen);
  dec->numIndices = n;
  dec->numBlocks = numBlocks;
  dec->sizeEntries = numBlocks + extra;
  dec->numSymbols = numSymbols;
  dec->mappingEnd = c->end;

  sizes->index = 6 * ((n + (uint64_t(1) << indexBits) - 1) >> indexBits);
  sizes->size = 2 * (uint64_t(numBlocks) + extra);
  sizes->data = uint64_t(numBlocks) << blockSizeLog2;

  // Symbol lengths, every symbol reached once.
  uint8_t done[4096] = {};
  uint16_t stack[4096];
  for (uint32_t s = 0; s < numSymbols; s++)
    if (!done[s] && !calc_symLen(dec.get(), s, done, stack)) {
      c->fail();
      return nullptr;
    }

  // Left-aligned code bases of the canonical code, longest length first.
  uint64_t* base = dec->codeBase;
  base[lengths - 1] = 0;
  for (int i = int(lengths) - 2; i >= 0; i--)
    base[i] = (base[i + 1] + read_le16(offsets + 2 * i) - read_le16(offsets + 2 * (i + 1))) >> 1;
  for (uint32_t i = 0; i < lengths; i++) base[i] <<= 64 - (minLen + i);

  // Every code the decoder can read must name a symbol of the dictionary: a code stops at the
  // first length whose base it reaches, so length i covers [base[i], smallest earlier base).
  uint64_t ceiling = ~uint64_t(0);  // largest code still possible at this length
  for (uint32_t i = 0; i < lengths; i++) {
    if (base[i] <= ceiling) {
      const uint64_t last = read_le16(offsets + 2 * i) + ((ceiling - base[i]) >> (64 - (minLen + i)));
      if (last >= numSymbols) {
        c->fail();
        return nullptr;
      }
    }
    if (base[i] == 0) break;
    if (base[i] - 1 < ceiling) ceiling = base[i] - 1;
  }
  return dec;
}

// Closes a descriptor on every path out of init_table.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

struct Layout {
  TBSubtable* sub[6][2];  // [group][side]
  SectionSizes sizes[6][2];
  int groups;
  bool split;
};

// Reads everything after the magic. False when any part of the file is unsound.
bool parse_table(TBEntryHeader* e, TBKind kind, const uint8_t* data, uint64_t fileSize) {
  Cursor c{data, data + fileSize, data};
  c.take(4);
  const uint32_t headerFlags = c.u8();
  if (!c.ok) return false;

  Layout lay{};
  lay.groups = tb_num_groups(e, kind);
  lay.split = kind != TB_DTZ && (headerFlags & 1);
  const bool lossOnly = kind == TB_DTM && (headerFlags & 4);
  const TBEncoding enc = !e->hasPawns ? ENC_PIECE : kind == TB_DTM ? ENC_RANK : ENC_FILE;
  const bool morePawns = e->hasPawns && static_cast<TBPawnEntry*>(e)->pawnCount[1] > 0;
  if (kind == TB_DTM)
    (e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmLossOnly : static_cast<TBPieceEntry*>(e)->dtmLossOnly) = lossOnly;

  // Group descriptors: the index layout of every sub-table.
  uint64_t tbSize[6][2] = {};  // [group][side]
  for (int t = 0; t < lay.groups; t++) {
    const uint8_t* desc = c.take(e->numPieces + 1 + morePawns);
    if (!desc) return false;
    for (int side = 0; side < 2; side++) {
      lay.sub[t][side] = tb_subtable(e, kind, side, t);
      if (side == 1 && !lay.split) continue;
      tbSize[t][side] = init_enc_info(lay.sub[t][side], e, desc, 4 * side, t, enc);
      if (tbSize[t][side] == 0) return false;
    }
  }
  c.align(2);

  // Decoder headers.
  uint8_t groupFlags[6] = {};
  for (int t = 0; t < lay.groups; t++)
    for (int side = 0; side < (lay.split ? 2 : 1); side++) {
      uint8_t flags;
      lay.sub[t][side]->decoder = setup_pairs(&c, tbSize[t][side], &lay.sizes[t][side], &flags, kind);
      if (!lay.sub[t][side]->decoder) return false;
      if (side == 0) groupFlags[t] = flags;
    }

  // Value maps.
  const uint8_t* mapStart = c.ptr;
  if (kind == TB_DTM && !lossOnly) {
    for (int t = 0; t < lay.groups; t++)
      for (int side = 0; side < (lay.split ? 2 : 1); side++)
        for (int m = 0; m < 2; m++) {
          const uint32_t count = c.u16();
          const uint64_t first = (c.offset() - uint64_t(mapStart - data)) / 2;
          c.take(2 * uint64_t(count));
          if (!c.ok || first > 0xFFFF) return false;
          if (e->hasPawns) {
            static_cast<TBPawnEntry*>(e)->dtmMapIndex[t][side][m] = uint16_t(first);
            static_cast<TBPawnEntry*>(e)->dtmMapCount[t][side][m] = uint16_t(count);
          } else {
            static_cast<TBPieceEntry*>(e)->dtmMapIndex[side][m] = uint16_t(first);
            static_cast<TBPieceEntry*>(e)->dtmMapCount[side][m] = uint16_t(count);
          }
        }
    (e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmMap : static_cast<TBPieceEntry*>(e)->dtmMap) = mapStart;
  }
  if (kind == TB_DTZ) {
    for (int t = 0; t < lay.groups; t++) {
      uint8_t* flagsOut =
          e->hasPawns ? &static_cast<TBPawnEntry*>(e)->dtzFlags[t] : &static_cast<TBPieceEntry*>(e)->dtzFlags[0];
      *flagsOut = groupFlags[t];
      if (!(groupFlags[t] & 2)) continue;
      const bool wide = groupFlags[t] & 16;
      if (wide) c.align(2);
      for (int m = 0; m < 4; m++) {
        const uint32_t count = wide ? c.u16() : c.u8();
        const uint64_t dist = c.offset() - uint64_t(mapStart - data);
        const uint64_t first = wide ? dist / 2 : dist;
        c.take(wide ? 2 * uint64_t(count) : count);
        if (!c.ok || first > 0xFFFF) return false;
        if (e->hasPawns) {
          static_cast<TBPawnEntry*>(e)->dtzMapIndex[t][m] = uint16_t(first);
          static_cast<TBPawnEntry*>(e)->dtzMapCount[t][m] = uint16_t(count);
        } else {
          static_cast<TBPieceEntry*>(e)->dtzMapIndex[m] = uint16_t(first);
          static_cast<TBPieceEntry*>(e)->dtzMapCount[m] = uint16_t(count);
        }
      }
    }
    (e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtzMap : static_cast<TBPieceEntry*>(e)->dtzMap) = mapStart;
    c.align(2);
  }

  // Index tables, then size tables, then the blocks of each sub-table on a 64-byte boundary.
  for (int t = 0; t < lay.groups; t++)
    for (int side = 0; side < (lay.split ? 2 : 1); side++)
      lay.sub[t][side]->decoder->indexTable = c.take(lay.sizes[t][side].index);
  for (int t = 0; t < lay.groups; t++)
    for (int side = 0; side < (lay.split ? 2 : 1); side++)
      lay.sub[t][side]->decoder->sizeTable = c.take(lay.sizes[t][side].size);
  for (int t = 0; t < lay.groups; t++)
    for (int side = 0; side < (lay.split ? 2 : 1); side++) {
      c.align(64);
      lay.sub[t][side]->decoder->blocks = c.take(lay.sizes[t][side].data);
    }
  if (!c.ok) return false;

  // Every block must hold the 8 bytes the bit reader loads first. (Index entries near the end may
  // anchor past the last block; the lookup bounds its walk instead.)
  for (int t = 0; t < lay.groups; t++)
    for (int side = 0; side < (lay.split ? 2 : 1); side++) {
      const TBDecoder* d = lay.sub[t][side]->decoder.get();
      if (d->indexBits == 0) continue;
      if (uint64_t(c.end - d->blocks) < (uint64_t(d->numBlocks - 1) << d->blockSizeLog2) + 8) return false;
    }

  // A DTM file with pawns may describe the material with the colours exchanged.
  if (kind == TB_DTM && e->hasPawns) {
    auto* pe = static_cast<TBPawnEntry*>(e);
    Key sum = 0;
    for (int i = 0; i < e->numPieces; i++) sum += matKey[pe->dtm[0][0].pieceCodes[i]];
    pe->dtmColorsSwapped = sum != e->key;
  }
  return true;
}

void free_kind_decoders(TBEntryHeader* e, TBKind kind) {
  for (int t = 0; t < tb_num_groups(e, kind); t++)
    for (int side = 0; side < tb_num_sides(kind); side++) tb_subtable(e, kind, side, t)->decoder.reset();
}

}  // namespace

bool init_table(TBEntryHeader* e, const char* name, TBKind kind) {
  // The first directory holding the file.
  FileDescriptor file{-1};
  for (const std::string& dir : paths) {
    const std::string fileName = dir + "/" + name + tbSuffix[kind];
    if ((file.fd = open(fileName.c_str(), O_RDONLY)) >= 0) break;
  }
  if (file.fd < 0) return false;

  struct stat st;
  if (fstat(file.fd, &st) != 0) return false;
  const uint64_t size = uint64_t(st.st_size);
  // Too short to hold the magic and the flags: nothing to map.
  if (size < 16) {
    std::fprintf(stderr, "Corrupted table.\n");
    return false;
  }
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
  if (data == MAP_FAILED) {
    std::fprintf(stderr, "Could not map %s%s into memory.\n", name, tbSuffix[kind]);
    std::exit(1);
  }
  madvise(data, size, MADV_RANDOM);

  const auto* bytes = static_cast<const uint8_t*>(data);
  if (read_le32(bytes) != tbMagic[kind] || !parse_table(e, kind, bytes, size)) {
    std::fprintf(stderr, "Corrupted table.\n");
    free_kind_decoders(e, kind);
    munmap(data, size);
    return false;
  }
  e->mapping[kind] = bytes;
  e->mappedSize[kind] = size;
  return true;
}

void free_tb_entry(TBEntryHeader* e) {
  for (int k = 0; k < 3; k++) {
    const auto kind = TBKind(k);
    if (!e->ready[kind].load(std::memory_order_relaxed)) continue;
    if (e->mapping[kind]) munmap(const_cast<uint8_t*>(e->mapping[kind]), e->mappedSize[kind]);
    e->mapping[kind] = nullptr;
    e->mappedSize[kind] = 0;
    free_kind_decoders(e, kind);
    e->ready[kind].store(false, std::memory_order_relaxed);
  }
}

TBEntryHeader::~TBEntryHeader() {
  for (int k = 0; k < 3; k++)
    if (mapping[k]) munmap(const_cast<uint8_t*>(mapping[k]), mappedSize[k]);
}
