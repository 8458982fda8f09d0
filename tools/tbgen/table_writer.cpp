#include "table_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "compress.h"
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
  std::vector<uint16_t> values;  // [engine index]
  CompressedSubtable packed;
  std::vector<uint16_t> map;  // DTM value of each symbol, mapped variant
};

// The values a sub-table stores, in increasing order.
std::vector<uint16_t> distinct_values(const std::vector<uint16_t>& values) {
  std::vector<bool> seen(DONT_CARE, false);
  std::vector<uint16_t> out;
  for (uint16_t v : values)
    if (v != DONT_CARE && !seen[v]) seen[v] = true, out.push_back(v);
  std::sort(out.begin(), out.end());
  return out;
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

std::string table_file_bytes(const Table& t, TBKind kind, DtmVariant variant, WorkPool* pool, WriteReport* report) {
  static std::once_flag indexTables;
  std::call_once(indexTables, tb_index_init);  // the registry builds them only on its first use
  const Material& m = t.mat;
  const Layout& l = t.lay;
  RecordPtr e = make_record(m);
  const int groups = tb_num_groups(e.get(), kind);
  const int sides = m.symmetric ? 1 : 2;
  const bool morePawns = m.hasPawns && static_cast<TBPawnEntry*>(e.get())->pawnCount[1] > 0;
  const TBEncoding enc = !m.hasPawns ? ENC_PIECE : kind == TB_DTM ? ENC_RANK : ENC_FILE;

  // Group descriptors: the same piece order for both sides, the leading group as the lowest digit
  // (order 0), the other colour's pawns next.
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

  // Every image of every solved position writes its value at its index.
  std::atomic<uint64_t> conflicts{0};
  const int images = m.hasPawns ? 2 : 8;
  pool->run((l.size + CHUNK - 1) / CHUNK, [&](uint64_t c) {
    uint64_t bad = 0;
    const uint64_t end = std::min(l.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      if (t.dtm[idx] == V_INVALID) continue;
      uint16_t value;
      if (kind == TB_WDL) {
        value = t.wdl[idx];
      } else {
        if (!v_is_loss(t.dtm[idx])) continue;
        value = uint16_t(v_plies(t.dtm[idx]) / 2);
      }
      Squares s0;
      index_decode(l, idx, &s0);
      if (m.symmetric && s0.stm == BLACK) continue;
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

  // Compression. A DTM file without value maps reads a constant sub-table as 0; with maps, as the
  // map's first entry. Relabelling values does not change the compressed size, so the maps pay
  // only when they let a sub-table of one non-zero distance be constant.
  std::vector<std::pair<int, int>> jobs;
  for (int g = 0; g < groups; g++)
    for (int s = 0; s < sides; s++) jobs.emplace_back(g, s);
  pool->run(jobs.size(), [&](uint64_t j) {
    SubValues& sv = sub[jobs[j].first][jobs[j].second];
    sv.packed = compress_values(sv.values);
  });
  bool lossOnly = kind == TB_DTM && variant != DtmVariant::Mapped;
  if (kind == TB_DTM) {
    bool constantNonZero = false;
    for (auto [g, s] : jobs) constantNonZero |= sub[g][s].packed.constant && sub[g][s].packed.constantValue != 0;
    if (constantNonZero) lossOnly = false;
    if (variant == DtmVariant::Smallest && constantNonZero) {
      // Without maps such a sub-table must be stored in full; compare the two files' sizes.
      uint64_t mappedBytes = 0, plainBytes = 0;
      std::vector<CompressedSubtable> plain(jobs.size());
      pool->run(jobs.size(), [&](uint64_t j) {
        const SubValues& sv = sub[jobs[j].first][jobs[j].second];
        if (sv.packed.constant && sv.packed.constantValue != 0) plain[j] = compress_values(sv.values, true);
      });
      for (size_t j = 0; j < jobs.size(); j++) {
        const SubValues& sv = sub[jobs[j].first][jobs[j].second];
        mappedBytes += sv.packed.bytes() + 4 + 2 * std::max<size_t>(1, distinct_values(sv.values).size());
        plainBytes += plain[j].header.empty() ? sv.packed.bytes() : plain[j].bytes();
      }
      if (plainBytes <= mappedBytes) {
        lossOnly = true;
        for (size_t j = 0; j < jobs.size(); j++)
          if (!plain[j].header.empty()) sub[jobs[j].first][jobs[j].second].packed = std::move(plain[j]);
      }
    } else if (variant == DtmVariant::LossOnly && constantNonZero) {
      lossOnly = true;
      pool->run(jobs.size(), [&](uint64_t j) {
        SubValues& sv = sub[jobs[j].first][jobs[j].second];
        if (sv.packed.constant && sv.packed.constantValue != 0) sv.packed = compress_values(sv.values, true);
      });
    }
    // Mapped: each sub-table's map lists its distances, and the values become their positions.
    if (!lossOnly)
      pool->run(jobs.size(), [&](uint64_t j) {
        SubValues& sv = sub[jobs[j].first][jobs[j].second];
        const std::vector<uint16_t> distinct = distinct_values(sv.values);
        sv.map = distinct.empty() ? std::vector<uint16_t>{0} : distinct;
        std::vector<uint16_t> symbols(sv.values.size());
        for (size_t i = 0; i < symbols.size(); i++)
          symbols[i] = sv.values[i] == DONT_CARE
                           ? DONT_CARE
                           : uint16_t(std::lower_bound(sv.map.begin(), sv.map.end(), sv.values[i]) - sv.map.begin());
        sv.packed = compress_values(symbols);
      });
    report->dtmLossOnly = lossOnly;
  }

  // The file, section by section.
  std::string f;
  const uint32_t magic = tbMagic[kind];
  for (int i = 0; i < 4; i++) f.push_back(char((magic >> (8 * i)) & 0xFF));
  f.push_back(char((sides == 2 ? 1 : 0) | (kind == TB_DTM && lossOnly ? 4 : 0)));
  for (int g = 0; g < groups; g++) f += desc;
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

bool write_table_files(const Table& t, const std::string& dir, DtmVariant variant, WorkPool* pool, WriteReport* report,
                       std::string* error, bool wdlOnly) {
  for (TBKind kind : {TB_WDL, TB_DTM}) {
    if (kind == TB_DTM && wdlOnly) break;
    const std::string bytes = table_file_bytes(t, kind, variant, pool, report);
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
