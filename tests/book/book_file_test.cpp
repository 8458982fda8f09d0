/*
 * Writes small books into a temporary folder and opens them through a BookMapping, checking the
 * decoded entries, the refused paths, and that one mapping object can be opened repeatedly and
 * then closed.
 */
#include "book/book_file.h"

#include <gtest/gtest.h>

#include <string>

#include "book_fixtures.h"

namespace {

TEST(BookFile, DecodesBigEndianEntries) {
  BookTempDir dir;
  std::string path =
      dir.write_book("two.bin", {{0x0102030405060708ULL, 0x1234, 0xFFFE}, {0xF0E0D0C0B0A09080ULL, 0x0C1C, 7}});
  BookMapping map;
  ASSERT_TRUE(book_mapping_open(&map, path.c_str()));
  // Two entries of 16 bytes each: 8 for the key, 2 for the move, 2 for the weight and 4 zero
  // bytes.
  EXPECT_EQ(map.length, 32u);
  EXPECT_EQ(book_key_at(&map, 0), 0x0102030405060708ULL);
  EXPECT_EQ(book_key_at(&map, 1), 0xF0E0D0C0B0A09080ULL);
  BookEntry e = book_entry_at(&map, 1);
  EXPECT_EQ(e.move, 0x0C1C);
  EXPECT_EQ(e.weight, 7);
  // Read as a signed 16-bit value, this weight would come out as -2.
  EXPECT_EQ(book_entry_at(&map, 0).weight, 0xFFFE);
}

TEST(BookFile, RefusesWhatCannotBeMapped) {
  BookTempDir dir;
  std::string empty = dir.write("empty.bin", "");
  // The last case is the folder itself, which POSIX lets a program open read-only although it
  // holds no book bytes.
  const std::string cases[] = {empty, dir.path() + "/missing.bin", dir.path()};
  for (const std::string& path : cases) {
    BookMapping map;
    EXPECT_FALSE(book_mapping_open(&map, path.c_str())) << path;
    EXPECT_EQ(map.data, nullptr);
    EXPECT_EQ(map.length, 0u);
  }
}

// Opening another file releases the first mapping; a failed open leaves nothing mapped.
TEST(BookFile, ReopenReplacesTheMapping) {
  BookTempDir dir;
  std::string one = dir.write_book("one.bin", {{1, 2, 3}});
  std::string three = dir.write_book("three.bin", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  BookMapping map;
  ASSERT_TRUE(book_mapping_open(&map, one.c_str()));
  ASSERT_TRUE(book_mapping_open(&map, three.c_str()));
  EXPECT_EQ(map.length, 48u);
  // Entry 2 starts at byte 32, past the 16 bytes of one.bin, so key 7 can only come from
  // three.bin.
  EXPECT_EQ(book_key_at(&map, 2), 7u);
  EXPECT_FALSE(book_mapping_open(&map, (dir.path() + "/missing.bin").c_str()));
  EXPECT_EQ(map.data, nullptr);
  book_mapping_close(&map);  // closing twice is harmless
  EXPECT_EQ(map.data, nullptr);
}

}  // namespace
