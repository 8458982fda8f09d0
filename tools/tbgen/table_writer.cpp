#include "table_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "compress.h"
#include "digit_order.h"
#include "free_values.h"
#include "tablebases/tb_file.h"
#include "tablebases/tb_index.h"

namespace {

constexpr uint64_t CHUNK = 8192;
constexpr Piece PieceOrder[] = {W_KING, B_KING,  W_QUEEN, W_ROOK,   W_BISHOP, W_KNIGHT,
                                W_PAWN, B_QUEEN, B_ROOK,  B_BISHOP, B_KNIGHT, B_PAWN};

// The order of the pieces in the file. Pawnless: the single pieces first, so the leading group is
// the two kings (when they are the only single pieces) or three single pieces. With pawns: the
// leading colour's pawns, the other colour's, then the rest.
std::vector<Piece> file_piece_order(const Material& m, const TBEntryHeader* e) {
  std::vector<Piece> order;
  if (!m.hasPawns) {
    for (bool singles : {true, false})
      for (Piece pc : PieceOrder)
        if ((m.count[pc] == 1) == singles) order.insert(order.end(), size_t(m.count[pc]), pc);
    return order;
  }
  // The leading colour: the one with fewer pawns when both have some, the first-named on a tie.
  (void)e;
  const int w = m.count[W_PAWN], b = m.count[B_PAWN];
  const Piece lead = b && (!w || w > b) ? B_PAWN : W_PAWN;
  order.insert(order.end(), size_t(m.count[lead]), lead);
  order.insert(order.end(), size_t(m.count[lead ^ 8]), Piece(lead ^ 8));
  for (Piece pc : PieceOrder)
    if (type_of(pc) != PAWN) order.insert(order.end(), size_t(m.count[pc]), pc);
  return order;
}

// The probe's square list of a position in table orientation (white of the table is white): the
// sub-table's pieces in its order, each kind in increasing square order; with pawns the leading
// pawn first (smallest Flap, the earliest among equals). Returns the group.
int square_list(const TBEntryHeader* e, TBKind kind, const Bitboard* byPiece, int side, int* p) {
  const int n = e->numPieces;
  auto append = [&](const TBSubtable* sub, int i) {
    while (i < n) {
      Bitboard b = byPiece[sub->pieceCodes[i]];
      while (b && i < n) p[i++] = pop_lsb(&b);
    }
  };
  if (!e->hasPawns) {
    append(tb_subtable(const_cast<TBEntryHeader*>(e), kind, side, 0), 0);
    return 0;
  }
  const int row = kind == TB_DTM ? 1 : 0;
  const int leadCode = tb_subtable(const_cast<TBEntryHeader*>(e), kind, 0, 0)->pieceCodes[0];
  Bitboard b = byPiece[leadCode];
  int lead = 0;
  while (b) p[lead++] = pop_lsb(&b);
  for (int i = 1; i < lead; i++)
    if (Flap[row][p[i]] < Flap[row][p[0]]) std::swap(p[0], p[i]);
  const int t = kind == TB_DTM ? rank_of(p[0]) - 1 : FileToFile[file_of(p[0])];
  append(tb_subtable(const_cast<TBEntryHeader*>(e), kind, side, t), lead);
  return t;
}

void put_le16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}
void put_bytes(std::string* out, const std::vector<uint8_t>& b) { out->append(b.begin(), b.end()); }
void align(std::string* out, size_t a) {
  while (out->size() % a) out->push_back(0);
}

struct SubValues {
  std::vector<uint16_t> values;  // [engine index] value or bound to store
  CompressedSubtable packed;
  std::vector<uint16_t> map;  // DTM distance of each stored symbol, mapped form
};

// A DTM sub-table's compression: a constant one reads as 0 (or as the map's first entry), so a
// sub-table of one other value is stored in full.
CompressedSubtable compress_dtm(std::span<const uint16_t> values) {
  CompressedSubtable p = compress_values(values);
  return p.constant && p.constantValue != 0 ? compress_values(values, true) : p;
}

// The mapped form of a DTM sub-table: the map lists the exact distances in increasing order
// (and the lowest bound when it is below all of them), values become their positions in it and
// bounds the position of the largest distance within them.
std::vector<uint16_t> map_values(const std::vector<uint16_t>& values, std::vector<uint16_t>* map) {
  std::vector<bool> seen(AT_MOST, false);
  uint16_t lowestBound = DONT_CARE;
  map->clear();
  for (uint16_t v : values)
    if (is_bound(v))
      lowestBound = std::min(lowestBound, v);
    else if (!seen[v])
      seen[v] = true, map->push_back(v);
  std::sort(map->begin(), map->end());
  if (map->empty() || (lowestBound != DONT_CARE && bound_of(lowestBound) < map->front()))
    map->insert(map->begin(), lowestBound == DONT_CARE ? 0 : bound_of(lowestBound));
  std::vector<uint16_t> symbols(values.size());
  for (size_t i = 0; i < values.size(); i++) {
    const uint16_t v = values[i];
    if (v == DONT_CARE) {
      symbols[i] = DONT_CARE;
      continue;
    }
    const auto at = std::upper_bound(map->begin(), map->end(), bound_of(v)) - map->begin() - 1;
    symbols[i] = is_bound(v) ? at_most(uint16_t(at)) : uint16_t(at);
  }
  return symbols;
}

// The square transforms of a symmetry class: all eight without pawns, the file mirror with them.
Squares transformed(const Squares& s, int n, int t) {
  Squares r = s;
  for (int i = 0; i < n; i++) {
    int q = s.sq[i];
    if (t & 1) q = mirror_file(q);
    if (t & 2) q = mirror_rank(q);
    if (t & 4) q = flip_diag(q);
    r.sq[i] = q;
  }
  return r;
}

}  // namespace

void RecordDeleter::operator()(TBEntryHeader* e) const {
  if (e->hasPawns)
    delete static_cast<TBPawnEntry*>(e);
  else
    delete static_cast<TBPieceEntry*>(e);
}

RecordPtr make_record(const Material& m) {
  RecordPtr e;
  if (m.hasPawns) {
    auto* pe = new TBPawnEntry();
    pe->pawnCount[0] = uint8_t(m.count[W_PAWN]);
    pe->pawnCount[1] = uint8_t(m.count[B_PAWN]);
    if (pe->pawnCount[1] && (!pe->pawnCount[0] || pe->pawnCount[0] > pe->pawnCount[1]))
      std::swap(pe->pawnCount[0], pe->pawnCount[1]);
    e.reset(pe);
  } else {
    auto* pe = new TBPieceEntry();
    int singles = 0;
    for (int c : m.count) singles += c == 1;
    pe->kkEncoding = singles == 2;
    e.reset(pe);
  }
  e->key = m.key;
  e->numPieces = uint8_t(m.numPieces);
  e->symmetric = m.symmetric;
  e->hasPawns = m.hasPawns;
  return e;
}

namespace {

// The file from its compressed sub-tables: magic, flags, group descriptors, decoder headers,
// value maps, index tables, size tables, data.
std::string file_bytes(TBKind kind, const std::string (&desc)[6], int groups, int sides, SubValues (&sub)[6][2],
                       bool lossOnly) {
  std::string f;
  const uint32_t magic = tbMagic[kind];
  for (int i = 0; i < 4; i++) f.push_back(char((magic >> (8 * i)) & 0xFF));
  f.push_back(char((sides == 2 ? 1 : 0) | (kind == TB_DTM && lossOnly ? 4 : 0)));
  for (int g = 0; g < groups; g++) f += desc[g];
  align(&f, 2);
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) {
      const CompressedSubtable& p = sub[g][s].packed;
      if (p.constant) {
        f.push_back(char(0x80));
        f.push_back(char(kind == TB_WDL ? p.constantValue : 0));
      } else {
        put_bytes(&f, p.header);
      }
    }
  if (kind == TB_DTM && !lossOnly)
    for (int g = 0; g < groups; g++)
      for (int s = 0; s < sides; s++) {
        const std::vector<uint16_t>& map = sub[g][s].map;
        put_le16(&f, uint32_t(map.size()));
        for (uint16_t v : map) put_le16(&f, v);
        put_le16(&f, 0);  // the second map of the pair is never read
      }
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) put_bytes(&f, sub[g][s].packed.index);
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) put_bytes(&f, sub[g][s].packed.sizes);
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) {
      align(&f, 64);
      put_bytes(&f, sub[g][s].packed.data);
    }
  // A usable file is 16 bytes past a multiple of 64; the bytes after the last block also hold
  // what the decoder reads ahead.
  align(&f, 64);
  f.append(16, '\0');
  return f;
}

}  // namespace

std::string table_file_bytes(const Table& t, const TableSet& set, TBKind kind, DtmVariant variant, WorkPool* pool,
                             WriteReport* report) {
  static std::once_flag indexTables;
  std::call_once(indexTables, tb_index_init);  // the registry builds them only on its first use
  const Material& m = t.mat;
  const Layout& l = t.lay;
  RecordPtr e = make_record(m);
  const int groups = tb_num_groups(e.get(), kind);
  const int sides = m.symmetric ? 1 : 2;
  const bool morePawns = m.hasPawns && static_cast<TBPawnEntry*>(e.get())->pawnCount[1] > 0;
  const TBEncoding enc = !m.hasPawns ? ENC_PIECE : kind == TB_DTM ? ENC_RANK : ENC_FILE;
  const MoveLinks links = make_move_links(t, set);

  // Group descriptors: the same piece order for both sides, to begin with the leading group as the
  // lowest digit (order 0) and the other colour's pawns next.
  const std::vector<Piece> order = file_piece_order(m, e.get());
  std::string desc;
  desc.push_back(0);
  if (morePawns) desc.push_back(char(0x11));
  for (Piece pc : order) desc.push_back(char(pc | pc << 4));

  SubValues sub[6][2];
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) {
      const uint64_t size = init_enc_info(tb_subtable(e.get(), kind, s, g), e.get(),
                                          reinterpret_cast<const uint8_t*>(desc.data()), 4 * s, g, enc);
      sub[g][s].values.assign(size, DONT_CARE);
    }

  // Every image of every solved position writes its value (or bound) at its index. The DTM file
  // holds the lost positions only.
  std::atomic<uint64_t> conflicts{0};
  const int images = m.hasPawns ? 2 : 8;
  pool->run((l.size + CHUNK - 1) / CHUNK, [&](uint64_t c) {
    uint64_t bad = 0;
    const uint64_t end = std::min(l.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      if (t.dtm[idx] == V_INVALID || (kind == TB_DTM && !v_is_loss(t.dtm[idx]))) continue;
      Squares s0;
      index_decode(l, idx, &s0);
      if (m.symmetric && s0.stm == BLACK) continue;
      const uint16_t value =
          kind == TB_WDL ? wdl_to_store(links, s0, t.wdl[idx]) : dtm_to_store(links, s0, t.dtm[idx]);
      for (int img = 0; img < images; img++) {
        const Squares s = transformed(s0, l.n, img);
        Bitboard byPiece[16] = {};
        for (int i = 0; i < l.n; i++) byPiece[l.piece[i]] |= sq_bb(s.sq[i]);
        int p[MAX_TB_PIECES];
        const int side = m.symmetric ? 0 : s.stm;
        const int g = square_list(e.get(), kind, byPiece, side, p);
        const TBSubtable* st = tb_subtable(e.get(), kind, side, g);
        const uint64_t i = !m.hasPawns      ? encode_piece(p, st, e.get())
                           : kind == TB_DTM ? encode_pawn_r(p, st, e.get())
                                            : encode_pawn_f(p, st, e.get());
        std::atomic_ref<uint16_t> slot(sub[g][side].values[i]);
        const uint16_t old = slot.load(std::memory_order_relaxed);
        if (old == DONT_CARE)
          slot.store(value, std::memory_order_relaxed);
        else
          bad += old != value;
      }
    }
    conflicts.fetch_add(bad);
  });
  report->conflicts += conflicts.load();

  // Each sub-table's digits in the order its values compress best in.
  std::vector<std::pair<int, int>> jobs;
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) jobs.emplace_back(g, s);
  DigitOrder chosen[6][2];
  pool->run(jobs.size(), [&](uint64_t j) {
    const auto [g, s] = jobs[j];
    chosen[g][s] = best_digit_order(&sub[g][s].values, e.get(), desc, 4 * s, g, enc, morePawns);
  });
  std::string descs[6];
  for (int g = 0; g < groups; g++) {
    descs[g] = desc;
    for (int s = 0; s < sides; s++) descs[g] = with_digit_order(descs[g], 4 * s, chosen[g][s], morePawns);
  }
  if (kind == TB_WDL) {
    pool->run(jobs.size(), [&](uint64_t j) {
      SubValues& sv = sub[jobs[j].first][jobs[j].second];
      sv.packed = compress_values(sv.values);
    });
    return file_bytes(kind, descs, groups, sides, sub, false);
  }

  // Distances stored as they are, or through value maps: the smaller file unless one is asked for.
  std::string lossOnly, mapped;
  if (variant != DtmVariant::Mapped) {
    pool->run(jobs.size(), [&](uint64_t j) {
      SubValues& sv = sub[jobs[j].first][jobs[j].second];
      sv.packed = compress_dtm(sv.values);
    });
    lossOnly = file_bytes(kind, descs, groups, sides, sub, true);
  }
  if (variant != DtmVariant::LossOnly) {
    pool->run(jobs.size(), [&](uint64_t j) {
      SubValues& sv = sub[jobs[j].first][jobs[j].second];
      sv.packed = compress_dtm(map_values(sv.values, &sv.map));
    });
    mapped = file_bytes(kind, descs, groups, sides, sub, false);
  }
  report->dtmLossOnly = mapped.empty() || (!lossOnly.empty() && lossOnly.size() <= mapped.size());
  return report->dtmLossOnly ? lossOnly : mapped;
}

bool write_table_files(const Table& t, const TableSet& set, const std::string& dir, DtmVariant variant, WorkPool* pool,
                       WriteReport* report, std::string* error) {
  for (TBKind kind : {TB_WDL, TB_DTM}) {
    const std::string bytes = table_file_bytes(t, set, kind, variant, pool, report);
    if (report->conflicts) {
      *error = t.mat.name + ": positions of different values share an index";
      return false;
    }
    const std::string path = dir + "/" + t.mat.name + tbSuffix[kind];
    const std::string tmp = path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      if (!out) {
        *error = "cannot write " + tmp;
        return false;
      }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
      *error = "cannot rename " + tmp + " to " + path;
      return false;
    }
    report->bytes[kind == TB_WDL ? 0 : 1] = bytes.size();
  }
  return true;
}
