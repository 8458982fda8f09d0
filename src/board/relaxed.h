// Fields that one thread writes while others read them without a lock (the transposition table's
// entries, the node counters): each access is one relaxed atomic load or store, so a field is never
// seen half-written and a value read once stays the caller's. On x86-64 these are plain moves.
#pragma once

template <class T>
inline T relaxed_load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <class T>
inline void relaxed_store(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
