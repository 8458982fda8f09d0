// Fuzzes the network loader with damaged network files: the shipped network with bytes changed,
// cut short or lengthened, or any short file. A file is loaded exactly when it verifies, a loaded
// network evaluates positions to the same integers with the vector kernels and with plain loops,
// and nothing reads outside the file.
//
// Input: byte 0 picks the kind. 0: the rest is the whole file. 1: the rest is a list of edits of
// the shipped network, each a 4-byte little-endian offset, a length byte and that many bytes.
// 2: as 1, and the next two bytes (little-endian, signed) change the file's length.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/position_alloc.h"
#include "fuzz_support.h"
#include "nnue/nnue.h"

namespace {

constexpr const char* Fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::vector<uint8_t> edited_network(const uint8_t* data, size_t size, bool resize) {
  std::vector<uint8_t> net(nnue_embedded_data(), nnue_embedded_data() + nnue_embedded_size());
  if (resize && size >= 2) {
    const int16_t delta = int16_t(data[0] | data[1] << 8);
    net.resize(size_t(std::max<int64_t>(0, int64_t(net.size()) + delta)));
    data += 2;
    size -= 2;
  }
  while (size >= 5 && !net.empty()) {
    const size_t offset = le32(data) % net.size();
    size_t n = data[4];
    data += 5;
    size -= 5;
    n = std::min<size_t>({n, size, net.size() - offset});
    std::memcpy(net.data() + offset, data, n);
    data += n;
    size -= n;
  }
  return net;
}

void check_network() {
  static Position* pos = position_new(8, 256);
  for (NnueKernel k : {NNUE_KERNEL_SCALAR, NNUE_KERNEL_AVX2}) {
    nnue_set_kernel(k);
    for (const char* fen : Fens) {
      pos->state = pos->stateStack + 4;
      pos_set(pos, fen, false);
      FUZZ_CHECK(nnue_evaluate(pos) == nnue_evaluate_scalar(pos));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 3;
  if (kind > 0 && !nnue_embedded_data()) return 0;
  const std::vector<uint8_t> net =
      kind == 0 ? std::vector<uint8_t>(data + 1, data + size) : edited_network(data + 1, size - 1, kind == 2);
  const bool valid = verify_net(net.data(), net.size());
  const bool loaded = nnue_load_memory(net.data(), net.size());
  FUZZ_CHECK(valid == loaded);
  if (loaded) check_network();  // the next input starts from the shipped network's bytes again
  return 0;
}
