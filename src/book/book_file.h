// A Polyglot book file: its read-only mapping and the decoding of its 16-byte big-endian entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// Owns a read-only shared mapping of a whole file; unmaps it when released or destroyed.
struct BookMapping {
  const uint8_t* data = nullptr;
  size_t length = 0;

  constexpr BookMapping() = default;
  BookMapping(const BookMapping&) = delete;
  BookMapping& operator=(const BookMapping&) = delete;
  ~BookMapping();
};

// Maps the regular file at path read-only, releasing any earlier mapping first. Fails (and leaves
// the mapping empty) when the file cannot be opened, is not a regular file, is empty or cannot be mapped.
bool book_mapping_open(BookMapping* map, const char* path);
void book_mapping_close(BookMapping* map);

constexpr size_t BOOK_ENTRY_SIZE = 16;

// One decoded entry: key, move (to 0-5, from 6-11, promotion piece 12-14), weight; the learn field is ignored.
struct BookEntry {
  Key key;
  uint16_t move;
  uint16_t weight;
};

inline uint64_t read_be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v = (v << 8) | p[i];
  return v;
}

// The caller keeps index below length / BOOK_ENTRY_SIZE.
inline Key book_key_at(const BookMapping* map, uint64_t index) {
  return read_be(map->data + index * BOOK_ENTRY_SIZE, 8);
}
inline BookEntry book_entry_at(const BookMapping* map, uint64_t index) {
  const uint8_t* p = map->data + index * BOOK_ENTRY_SIZE;
  return {read_be(p, 8), uint16_t(read_be(p + 8, 2)), uint16_t(read_be(p + 10, 2))};
}
