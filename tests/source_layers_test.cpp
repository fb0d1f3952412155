// The source tree's layers point one way: src/platform is the lowest, a
// folder src/N_name above it includes only the platform and folders with a
// number up to N (main.cpp is above all), POSIX stays inside the platform,
// and the gateway runs on one thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPlatformLayer = 1;
constexpr int kTopLayer = 100;

// The number of a folder "N_name", and 1 for the platform below them all;
// none for any other name.
std::optional<int> LayerOfFolder(std::string_view folder) {
  if (folder == "platform") return kPlatformLayer;
  const std::size_t underscore = folder.find('_');
  if (underscore == 0 || underscore == std::string_view::npos) return std::nullopt;
  int layer = 0;
  for (const char c : folder.substr(0, underscore)) {
    if (c < '0' || c > '9') return std::nullopt;
    layer = layer * 10 + (c - '0');
  }
  return layer;
}

// The header a line includes and whether it is in angle brackets; none for
// any other line.
struct Include {
  std::string header;
  bool system = false;
};

std::optional<Include> IncludeOf(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] != '#') return std::nullopt;
  line.remove_prefix(start + 1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(std::string_view("include").size());
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (line.empty() || (line[0] != '"' && line[0] != '<')) return std::nullopt;
  const char close = line[0] == '"' ? '"' : '>';
  const std::size_t end = line.find(close, 1);
  if (end == std::string_view::npos) return std::nullopt;
  return Include{std::string(line.substr(1, end - 1)), close == '>'};
}

bool IsPosixHeader(std::string_view header) {
  for (const std::string_view posix : {"unistd.h", "fcntl.h", "dirent.h", "signal.h", "fstream"}) {
    if (header == posix) return true;
  }
  return header.starts_with("sys/");
}

bool IsThreadHeader(std::string_view header) {
  for (const std::string_view thread :
       {"thread", "mutex", "condition_variable", "future", "atomic", "pthread.h"}) {
    if (header == thread) return true;
  }
  return false;
}

// What is wrong with one line of a file in `layer`; empty when nothing.
std::string LayerFault(int layer, std::string_view line) {
  const std::optional<Include> include = IncludeOf(line);
  if (!include) return {};
  if (include->system) {
    if (layer != kPlatformLayer && IsPosixHeader(include->header)) return "POSIX outside platform";
    return {};
  }
  const std::size_t slash = include->header.find('/');
  if (slash == std::string::npos) return {};
  const std::optional<int> included = LayerOfFolder(include->header.substr(0, slash));
  if (included && *included > layer) return "includes a higher layer";
  return {};
}

std::string ThreadFault(std::string_view line) {
  const std::optional<Include> include = IncludeOf(line);
  if (include && include->system && IsThreadHeader(include->header)) return "a thread header";
  return {};
}

// Every line of every file under src/ that `fault` (given the file's layer)
// finds wrong, with its place.
template <typename Fault>
std::vector<std::string> FaultsInSources(Fault fault) {
  const fs::path src = fs::path(TARNBRIDGE_SOURCE_ROOT) / "src";
  std::vector<std::string> faults;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string folder = relative.begin()->string();
    const int layer = relative.has_parent_path() ? LayerOfFolder(folder).value_or(0) : kTopLayer;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string what = fault(layer, line);
      if (!what.empty())
        faults.push_back(relative.string() + ":" + std::to_string(number) + ": " + what);
    }
  }
  return faults;
}

TEST(SourceLayersTest, LinesAreJudgedByTheirFilesLayer) {
  struct Case {
    int layer;
    const char* line;
    bool fault;
  };
  const Case cases[] = {
      {4, "#include \"3_gateway/config_store.h\"", false},
      {4, "#include \"4_mail/packet.h\"", false},
      {4, "#include \"5_conversions/server.h\"", true},
      {6, "  #  include \"7_run/run_cycle.h\" // why", true},
      {kTopLayer, "#include \"7_run/run_cycle.h\"", false},
      {2, "#include \"source_ids.inc\"", false},
      {3, "#include <unistd.h>", true},
      {3, "#include <sys/stat.h>", true},
      {5, "#include <fstream>", true},
      {kPlatformLayer, "#include <fcntl.h>", false},
      {kPlatformLayer, "#include <sys/types.h>", false},
      {5, "#include <string>", false},
      {5, "// #include is how \"5_x/a.h\" gets in", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!LayerFault(c.layer, c.line).empty(), c.fault) << c.layer << ": " << c.line;
  }
  EXPECT_FALSE(ThreadFault("#include <atomic>").empty());
  EXPECT_FALSE(ThreadFault("#include <pthread.h>").empty());
  EXPECT_TRUE(ThreadFault("#include <array>").empty());
}

TEST(SourceLayersTest, NoFileIncludesAHigherLayerOrPosixOutsideThePlatform) {
  EXPECT_EQ(FaultsInSources(LayerFault), std::vector<std::string>{});
}

// Switched on once the platform's helper threads are gone.
TEST(SourceLayersTest, NoFileUsesThreads) {
  EXPECT_EQ(FaultsInSources([](int, std::string_view line) { return ThreadFault(line); }),
            std::vector<std::string>{});
}

}  // namespace
