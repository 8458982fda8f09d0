// Writes a valid network file with random parameters, for development builds and experiments.
//   random_net OUTPUT [SEED] [moderate|extreme]
// A development build embeds it after it is renamed to nets/nn-<first 12 hex digits of its SHA-256>.nnue:
//   mv OUTPUT nets/nn-$(sha256sum OUTPUT | cut -c1-12).nnue
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "random_net.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: random_net OUTPUT [SEED] [moderate|extreme]\n");
    return 2;
  }
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const bool extreme = argc > 3 && !std::strcmp(argv[3], "extreme");
  const NetParams params = random_net_params(seed, extreme ? ExtremeRanges : ModerateRanges);
  if (!write_net_file(argv[1], net_file_bytes(params))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
