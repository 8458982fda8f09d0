// Helpers of the generator's tests: solving materials in memory, writing them, probing them.
#pragma once

#include <string>
#include <vector>

#include "../tablebases/tb_test_util.h"
#include "solver.h"
#include "table_writer.h"

// A pool of worker threads shared by the tests of one process.
WorkPool& test_pool();

// Solves a material and everything it depends on into the set (materials already there are kept;
// the others are read from the solved-table cache beside the test binary when a process of the
// same build solved them before).
const Table& solve_with_dependencies(const std::string& name, TableSet* set);

// Writes the .rtbw and .rtbm files of every material of the set into dir.
void write_all(const TableSet& set, const std::string& dir);

// TB_probe_wdl of every position of the table, in index order (99 where the probe fails, 0 for
// indices that hold no position).
std::vector<int8_t> probe_every_position(const Table& t);

// The distance to mate of a position (en passant rights included) from the solved tables, by one
// ply of the engine's move generation: mate in N moves for the side to move when positive, mated
// in N when negative, 0 for a draw. False when a table is missing.
bool dm_of_fen(const TableSet& set, const std::string& fen, int* dm);
