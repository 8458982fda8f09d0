// Writing a solved material as the engine's table files: the .rtbw win/draw/loss file and the
// .rtbm distance-to-mate file.
#pragma once

#include <memory>
#include <string>

#include "table_set.h"
#include "tablebases/tb_records.h"
#include "work_pool.h"

// Which value maps a distance-to-mate file uses: the smaller of the two, or one of them.
enum class DtmVariant { Smallest, LossOnly, Mapped };

struct WriteReport {
  uint64_t bytes[2] = {0, 0};  // .rtbw, .rtbm
  bool dtmLossOnly = false;
  uint64_t conflicts = 0;  // indices that two different positions claimed with different values
};

// The engine's record of a material, filled as registration fills it. The records have no virtual
// destructor, so the deleter picks the record's own type.
struct RecordDeleter {
  void operator()(TBEntryHeader* e) const;
};
using RecordPtr = std::unique_ptr<TBEntryHeader, RecordDeleter>;
RecordPtr make_record(const Material& m);

// The table file bytes of one kind (TB_WDL or TB_DTM). The set holds the materials the table's
// captures lead to: where a capture is as good as the position, the file stores a free value
// (free_values.h).
std::string table_file_bytes(const Table& t, const TableSet& set, TBKind kind, DtmVariant variant, WorkPool* pool,
                             WriteReport* report);

// Writes DIR/NAME.rtbw and DIR/NAME.rtbm. False with a message on a write failure or conflicts.
bool write_table_files(const Table& t, const TableSet& set, const std::string& dir, DtmVariant variant, WorkPool* pool,
                       WriteReport* report, std::string* error);
