// Checking and loading network files in the process: what is accepted, and that a rejected file
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "frontend/options.h"
#include "nnue/nnue.h"
#include "nnue/nnue_file.h"
#include "nnue_support.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Built once, on first use. Returning a reference matters to the table below, where begin() and
// end() come from separate calls and must belong to the same vector.
const Bytes& valid_file() {
  static const Bytes bytes = net_file_bytes(test_net(NET_MODERATE_A));
  return bytes;
}

// Overwrites four bytes of a copy, lowest byte first: 176 is stored as B0 00 00 00. The size does
// not change, so only the header value can cause a rejection.
Bytes with_value(size_t offset, uint32_t value) {
  Bytes b = valid_file();
  for (int i = 0; i < 4; i++) b[offset + i] = uint8_t(value >> (8 * i));
  return b;
}

struct FileCase {
  const char* name;
  // A function, so that the bytes are built when a test asks for them and not while the table is
  // being initialized.
  std::function<Bytes()> make;
  bool valid;
};

// The cases separate the two conditions: some keep the right size with one wrong header value,
// others keep good headers with the wrong size. The description's text may change freely, but its
// length may not.
const FileCase FileCases[] = {
    {"valid", [] { return valid_file(); }, true},
    {"other description text", [] { Bytes b = valid_file(); b[NET_OFFSET_DESCRIPTION + 5] ^= 0xFF; return b; }, true},
    {"one byte more", [] { Bytes b = valid_file(); b.push_back(0); return b; }, false},
    {"one byte less", [] { Bytes b = valid_file(); b.pop_back(); return b; }, false},
    {"version", [] { return with_value(NET_OFFSET_VERSION, NET_VERSION + 1); }, false},
    {"network hash", [] { return with_value(NET_OFFSET_HASH, NET_HASH ^ 0x80000000u); }, false},
    {"description length", [] { return with_value(NET_OFFSET_DESCRIPTION_LENGTH, 176); }, false},
    {"transformer hash", [] { return with_value(NET_OFFSET_FT_HASH, NET_FT_HASH - 1); }, false},
    {"layers hash", [] { return with_value(NET_OFFSET_LAYERS_HASH, 0); }, false},
    {"empty", [] { return Bytes(); }, false},
    {"headers only", [] { return Bytes(valid_file().begin(), valid_file().begin() + NET_OFFSET_FT_BIASES); }, false},
    {"cut inside the weights", [] { return Bytes(valid_file().begin(), valid_file().begin() + 1000000); }, false},
    {"cut before the layers", [] { return Bytes(valid_file().begin(), valid_file().begin() + NET_OFFSET_LAYERS_HASH); },
     false},
    {"zeros of the right size", [] { return Bytes(NET_FILE_SIZE, 0); }, false},
};

TEST(NnueLoading, VerifyNetWantsTheExactSizeAndEveryHeaderValue) {
  for (const FileCase& c : FileCases) {
    const Bytes b = c.make();
    EXPECT_EQ(verify_net(b.data(), b.size()), c.valid) << c.name;
  }
  // The size is right here, so the null pointer itself has to be refused before anything is read.
  EXPECT_FALSE(verify_net(nullptr, NET_FILE_SIZE));
}

// Loading from disk: a valid file replaces the network, any other file (damaged, cut short, too long, a
// folder, absent) is refused without touching the network in memory.
TEST(NnueLoading, RejectedFilesChangeNothing) {
  load_params(test_net(NET_MODERATE_B));
  PositionPtr pos = make_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const Value before = nnue_evaluate_scalar(pos.get());
  // Worked out directly from the parameters, so the other network stays in memory until the good
  // file is loaded at the end.
  const Value loaded = reference_value(test_net(NET_MODERATE_A), pos.get());
  ASSERT_NE(before, loaded) << "the two test networks should tell the position apart";

  NetTestDir dir;
  for (const FileCase& c : FileCases) {
    // A valid file would replace the network whose value the checks below compare with.
    if (c.valid) continue;
    SCOPED_TRACE(c.name);
    const Bytes b = c.make();
    ASSERT_TRUE(write_bytes(dir.file("net"), std::string(b.begin(), b.end())));
    EXPECT_FALSE(nnue_load_file(dir.file("net").c_str()));
    EXPECT_FALSE(nnue_load_memory(b.data(), b.size()));
    // This evaluation does not use a stored accumulator, so an unchanged value speaks for the
    // parameters in memory.
    EXPECT_EQ(nnue_evaluate_scalar(pos.get()), before);
  }
  EXPECT_FALSE(nnue_load_file(dir.path.c_str()));
  EXPECT_FALSE(nnue_load_file(dir.file("absent").c_str()));
  EXPECT_EQ(nnue_evaluate_scalar(pos.get()), before);

  // Loading a good file last shows that the refusals above were not due to a loader that refuses
  // everything.
  const Bytes& good = valid_file();
  ASSERT_TRUE(write_bytes(dir.file("good"), std::string(good.begin(), good.end())));
  EXPECT_TRUE(nnue_load_file(dir.file("good").c_str()));
  EXPECT_EQ(nnue_evaluate_scalar(pos.get()), loaded);
  EXPECT_TRUE(nnue_loaded());
}

// The evaluation mode follows "Use NNUE" in any letter case and the network loaded is the file EvalFile names,
// again after another network was put in memory by other means.
TEST(NnueLoading, InitFollowsTheOptions) {
  options_init();
  const int savedMode = useNNUE;
  // Checked before the loop below gives EvalFile another value.
  EXPECT_STREQ(option_string_value(OPTION_EVAL_FILE), NnueDefaultName);
  NetTestDir dir;
  const Bytes& a = valid_file();
  ASSERT_TRUE(write_bytes(dir.file("a.nnue"), std::string(a.begin(), a.end())));
  PositionPtr pos = make_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const Value valueA = reference_value(test_net(NET_MODERATE_A), pos.get());
  const Value valueB = reference_value(test_net(NET_MODERATE_B), pos.get());
  ASSERT_NE(valueA, valueB);

  struct Case {
    const char* mode;
    int expected;
  };
  // "Pured" guards against matching only the beginning of a name: it must give the hybrid mode, 0,
  // and not 1.
  for (const Case& c : {Case{"PURE", 1}, Case{"Classical", 2}, Case{"hybrid", 0}, Case{"Pured", 0}}) {
    // The text begins after the word setoption, and is kept in a non-const string so that data()
    // gives a writable buffer.
    std::string text = std::string("name Use NNUE value ") + c.mode;
    setoption(text.data());
    text = "name EvalFile value " + dir.file("a.nnue");
    setoption(text.data());
    network_init_from_options();
    EXPECT_EQ(useNNUE, c.expected) << c.mode;
    EXPECT_EQ(nnue_evaluate_scalar(pos.get()), valueA) << c.mode;
    // Puts another network in memory while EvalFile keeps its path. The next round names the same
    // file and must load it again, so an unchanged path alone is no reason to skip the load.
    load_params(test_net(NET_MODERATE_B));
    EXPECT_EQ(nnue_evaluate_scalar(pos.get()), valueB);
  }
  // Options and mode are shared by the whole process, so they are put back for the tests that
  // follow.
  options_init();
  useNNUE = savedMode;
}

// The copy built into the program is byte for byte the file in nets/ that names it.
TEST(NnueLoading, EmbeddedNetworkIsTheFileInNets) {
  if (!nnue_embedded_data()) GTEST_SKIP() << "this build carries no network (nets/ was empty)";
  std::ifstream in(std::string(VELMAR_SOURCE_DIR) + "/nets/" + NnueDefaultName, std::ios::binary);
  ASSERT_TRUE(in) << NnueDefaultName << " is not in nets/";
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Must stop the test on a mismatch, because the comparison below reads as many embedded bytes as
  // the file has.
  ASSERT_EQ(nnue_embedded_size(), file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), nnue_embedded_data()));
  EXPECT_TRUE(nnue_load_memory(nnue_embedded_data(), nnue_embedded_size()));
}

}  // namespace
