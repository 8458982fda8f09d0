// The static tables every part reads, built once before anything else runs.
#pragma once

// Builds the piece tables, bitboards, Zobrist keys and the evaluation's static tables,
// in the start-up order. Safe to call more than once (later calls do nothing).
void init_static_tables();
