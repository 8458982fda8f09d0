// The folders of src/ include only the folders below them: a header pulled in from above would tie a
// lower layer to the command loop or the search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// [folder] -> the folders its files may include, itself among them.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"board", {"board"}},
    {"moves", {"board", "moves"}},
    {"nnue", {"board", "nnue"}},
    {"eval", {"board", "moves", "nnue", "eval"}},
    {"tablebases", {"board", "moves", "tablebases"}},
    {"book", {"board", "moves", "book"}},
    {"search", {"board", "moves", "nnue", "eval", "tablebases", "book", "search"}},
    {"frontend", {"board", "moves", "nnue", "eval", "tablebases", "book", "search", "frontend"}},
};

// The folder of every `#include "folder/..."` line of a file.
std::vector<std::string> included_folders(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> folders;
  const std::string prefix = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t slash = line.find('/', prefix.size());
    if (slash != std::string::npos) folders.push_back(line.substr(prefix.size(), slash - prefix.size()));
  }
  return folders;
}

TEST(SourceLayout, EveryFolderIncludesOnlyTheFoldersBelowIt) {
  const fs::path src = fs::path(VELMAR_SOURCE_DIR) / "src";
  int includes = 0;
  std::set<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().filename().string();
    const auto allowed = kMayInclude.find(folder);
    ASSERT_NE(allowed, kMayInclude.end()) << "a folder the layout does not know: " << entry.path();
    seen.insert(folder);
    for (const std::string& used : included_folders(entry.path())) {
      includes++;
      EXPECT_TRUE(allowed->second.count(used)) << entry.path().lexically_relative(src) << " includes " << used;
    }
  }
  EXPECT_EQ(seen.size(), kMayInclude.size());
  EXPECT_GT(includes, 100);
}

}  // namespace
