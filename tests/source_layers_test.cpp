// The source tree's layers point one way. Each folder of src/ is one library
// of the build, which sees only the headers of the folders it may include;
// this table states that order for a reader and checks it line by line,
// beside the build. POSIX stays inside the platform, and the gateway runs on
// one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;
  // The folders below it that it may include, besides its own.
  std::vector<std::string_view> below;
};

// From the bottom up; main.cpp stands above them all. The conversions and
// the console are siblings: neither includes the other.
const std::vector<Layer> kLayers = {
    {"platform", {}},
    {"fatal", {"platform"}},
    {"config", {"platform"}},
    {"mail", {"platform", "config"}},
    {"conversions", {"platform", "config", "mail"}},
    {"console", {"platform", "config", "mail"}},
    {"run", {"platform", "config", "mail", "fatal", "conversions", "console"}},
};
constexpr std::string_view kTop = "main";

const Layer* LayerNamed(std::string_view folder) {
  for (const Layer& layer : kLayers) {
    if (layer.folder == folder) return &layer;
  }
  return nullptr;
}

bool MayInclude(std::string_view from, std::string_view folder) {
  if (from == kTop || from == folder) return true;
  const Layer* layer = LayerNamed(from);
  return layer != nullptr &&
         std::find(layer->below.begin(), layer->below.end(), folder) != layer->below.end();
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

// What is wrong with one line of a file in `folder`; empty when nothing.
std::string LayerFault(std::string_view folder, std::string_view line) {
  const std::optional<Include> include = IncludeOf(line);
  if (!include) return {};
  if (include->system) {
    if (folder != "platform" && IsPosixHeader(include->header)) return "POSIX outside platform";
    return {};
  }
  const std::size_t slash = include->header.find('/');
  if (slash == std::string::npos) return {};
  const std::string_view included = std::string_view(include->header).substr(0, slash);
  if (LayerNamed(included) != nullptr && !MayInclude(folder, included)) {
    return "includes a folder it does not stand on";
  }
  return {};
}

std::string ThreadFault(std::string_view, std::string_view line) {
  const std::optional<Include> include = IncludeOf(line);
  if (include && include->system && IsThreadHeader(include->header)) return "a thread header";
  return {};
}

// Every line of every file under src/ that `fault` (given the file's folder)
// finds wrong, with its place.
template <typename Fault>
std::vector<std::string> FaultsInSources(Fault fault) {
  const fs::path src = fs::path(TARNBRIDGE_SOURCE_ROOT) / "src";
  std::vector<std::string> faults;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string folder =
        relative.has_parent_path() ? relative.begin()->string() : std::string(kTop);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string what = fault(folder, line);
      if (!what.empty())
        faults.push_back(relative.string() + ":" + std::to_string(number) + ": " + what);
    }
  }
  return faults;
}

TEST(SourceLayersTest, LinesAreJudgedByTheirFilesFolder) {
  struct Case {
    std::string_view folder;
    const char* line;
    bool fault;
  };
  const Case cases[] = {
      {"mail", "#include \"config/config_store.h\"", false},
      {"mail", "#include \"mail/packet.h\"", false},
      {"mail", "#include \"conversions/server.h\"", true},
      {"conversions", "#include \"console/progress.h\"", true},
      {"console", "  #  include \"run/run_cycle.h\" // why", true},
      {kTop, "#include \"run/run_cycle.h\"", false},
      {"platform", "#include \"source_ids.inc\"", false},
      {"config", "#include <unistd.h>", true},
      {"config", "#include <sys/stat.h>", true},
      {"conversions", "#include <fstream>", true},
      {"platform", "#include <fcntl.h>", false},
      {"platform", "#include <sys/types.h>", false},
      {"conversions", "#include <string>", false},
      {"conversions", "// #include is how \"run/a.h\" gets in", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!LayerFault(c.folder, c.line).empty(), c.fault) << c.folder << ": " << c.line;
  }
  EXPECT_FALSE(ThreadFault({}, "#include <atomic>").empty());
  EXPECT_FALSE(ThreadFault({}, "#include <pthread.h>").empty());
  EXPECT_TRUE(ThreadFault({}, "#include <array>").empty());
}

// Every folder of src/ has its place in the table, so a new one is placed
// on purpose.
TEST(SourceLayersTest, EveryFolderStandsInTheTable) {
  const fs::path src = fs::path(TARNBRIDGE_SOURCE_ROOT) / "src";
  std::vector<std::string> unplaced;
  for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && LayerNamed(name) == nullptr) unplaced.push_back(name);
  }
  EXPECT_EQ(unplaced, std::vector<std::string>{});
}

TEST(SourceLayersTest, NoFileIncludesAHigherLayerOrPosixOutsideThePlatform) {
  EXPECT_EQ(FaultsInSources(LayerFault), std::vector<std::string>{});
}

TEST(SourceLayersTest, NoFileUsesThreads) {
  EXPECT_EQ(FaultsInSources(ThreadFault), std::vector<std::string>{});
}

}  // namespace
