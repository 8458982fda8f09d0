#include "nnue/nnue_refresh_cache.h"

#include <cstdlib>
#include <cstring>

RefreshCache* refresh_cache_new() {
  void* p = std::aligned_alloc(alignof(RefreshCache), sizeof(RefreshCache));
  if (p) std::memset(p, 0, sizeof(RefreshCache));  // generation 0 belongs to no network: reset at first use
  return static_cast<RefreshCache*>(p);
}

void refresh_cache_delete(RefreshCache* cache) { std::free(cache); }
