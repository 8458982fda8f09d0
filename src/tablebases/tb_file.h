// Table files: mapping a file of one kind and building the decoders of its sub-tables.
#pragma once

#include <cstdint>

#include "tablebases/tb_records.h"

extern const char* const tbSuffix[3];  // [kind]
extern const uint32_t tbMagic[3];      // [kind], little-endian at offset 0

// Maps the file of one kind of a record and fills its sub-tables and value maps. Returns false
// when no directory holds the file, or (with "Corrupted table." on standard error) when the file
// is not a sound table of that kind. Called under tbMutex.
bool init_table(TBEntryHeader* e, const char* name, TBKind kind);
