#include "book/book_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

BookMapping::~BookMapping() { book_mapping_close(this); }

void book_mapping_close(BookMapping* map) {
  if (map->data) munmap(const_cast<uint8_t*>(map->data), map->length);
  map->data = nullptr;
  map->length = 0;
}

bool book_mapping_open(BookMapping* map, const char* path) {
  book_mapping_close(map);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;

  // A directory or a device opens fine but is no book; an empty file cannot be mapped at all.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return false;
  }
  size_t length = size_t(st.st_size);
  void* data = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return false;

  madvise(data, length, MADV_RANDOM);
  map->data = static_cast<const uint8_t*>(data);
  map->length = length;
  return true;
}
