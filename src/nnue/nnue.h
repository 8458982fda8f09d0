// The network evaluation: loading a network file and evaluating positions with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/position.h"
#include "board/types.h"

// Evaluation mode, set by nnue_init from "Use NNUE" (and by bench): 0 hybrid, 1 pure network, 2 classical.
extern int useNNUE;

// Sets useNNUE from the mode ("classical", "pure", anything else hybrid, as "Use NNUE" stores it) and
// loads the network at path (the EvalFile text) when it names another file than the one in memory. A
// file that cannot be loaded prints three error lines and ends the process with exit status 1.
void nnue_init(std::string_view mode, const char* path);

// True when data (size bytes, may be null) is a network file: exact size and every header value.
bool verify_net(const uint8_t* data, size_t size);

// Copies the parameters of a verified network file into the evaluator's arrays.
void init_weights(const uint8_t* data);

// Load a network without ending the process: false (and nothing in memory changed) when it is not valid.
// Accumulators computed before a load belong to the old network: positions are set up again (pos_set
// clears them) or their states' accumulatorComputed cleared.
bool nnue_load_file(const char* path);
bool nnue_load_memory(const uint8_t* data, size_t size);

// A network is in memory (false only in a build without an embedded network before any file is loaded).
bool nnue_loaded();

// The default EvalFile name: the embedded network's file name, or "<empty>" in a build without one.
extern const char NnueDefaultName[];

// The network embedded at build time (null and 0 when the build has none).
const uint8_t* nnue_embedded_data();
size_t nnue_embedded_size();

// The network output for the position, from the side to move's point of view, before the rescaling
// the evaluation applies. Brings the accumulator of the current state up to date.
Value nnue_evaluate(Position* pos);

// The same value computed from scratch with plain loops over the file-order parameters; touches nothing.
Value nnue_evaluate_scalar(const Position* pos);

// The instruction set of the accumulator and network kernels nnue_evaluate uses. All give the same integers.
enum NnueKernel : int { NNUE_KERNEL_SCALAR, NNUE_KERNEL_AVX2, NNUE_KERNEL_NB };
NnueKernel nnue_kernel();
void nnue_set_kernel(NnueKernel k);
const char* nnue_kernel_name(NnueKernel k);
