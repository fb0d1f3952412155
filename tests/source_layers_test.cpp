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

// From the bottom up; main.cpp stands above them all. The screen and
// keyboard stand on the platform's files and processes, which know nothing
// of them; the configuration, the mail files and the conversions do not see
// the screen. The conversions and the console are siblings: neither
// includes the other. The build enforces the same order; the probes in
// tests/layer_probes show that it does.
const std::vector<Layer> kLayers = {
    {"platform", {}},
    {"platform/screen", {"platform"}},
    {"fatal", {"platform", "platform/screen"}},
    {"config", {"platform"}},
    {"mail", {"platform", "config"}},
    {"conversions", {"platform", "config", "mail"}},
    {"console", {"platform", "platform/screen", "config", "mail"}},
    {"run", {"platform", "platform/screen", "config", "mail", "fatal", "conversions", "console"}},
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

bool InPlatform(std::string_view folder) {
  return folder == "platform" || folder.starts_with("platform/");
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

// The folder a source file or an included header stands in: its path
// below src/ without the file name; kTop for a file at the top.
std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string(kTop) : std::string(path.substr(0, slash));
}

// What is wrong with one line of `file` (its path below src/); empty when
// nothing.
std::string LayerFault(std::string_view file, std::string_view line) {
  const std::optional<Include> include = IncludeOf(line);
  if (!include) return {};
  const std::string folder = FolderOf(file);
  if (include->system) {
    if (!InPlatform(folder) && IsPosixHeader(include->header)) return "POSIX outside platform";
    return {};
  }
  if (include->header.find('/') == std::string::npos) return {};
  const std::string included = FolderOf(include->header);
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

// Every line of every file under src/ that `fault` (given the file's path
// below src/) finds wrong, with its place.
template <typename Fault>
std::vector<std::string> FaultsInSources(Fault fault) {
  const fs::path src = fs::path(TARNBRIDGE_SOURCE_ROOT) / "src";
  std::vector<std::string> faults;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string what = fault(relative, line);
      if (!what.empty()) faults.push_back(relative + ":" + std::to_string(number) + ": " + what);
    }
  }
  return faults;
}

TEST(SourceLayersTest, LinesAreJudgedByTheirFilesFolder) {
  struct Case {
    std::string_view file;
    const char* line;
    bool fault;
  };
  const Case cases[] = {
      {"mail/a.cpp", "#include \"config/config_store.h\"", false},
      {"mail/a.cpp", "#include \"mail/packet.h\"", false},
      {"mail/a.cpp", "#include \"conversions/server.h\"", true},
      {"conversions/a.cpp", "#include \"console/progress.h\"", true},
      {"console/a.cpp", "  #  include \"run/run_cycle.h\" // why", true},
      {"main.cpp", "#include \"run/run_cycle.h\"", false},
      {"platform/a.cpp", "#include \"source_ids.inc\"", false},
      {"platform/a.cpp", "#include \"platform/screen/text_screen.h\"", true},
      {"platform/screen/a.cpp", "#include \"platform/files.h\"", false},
      {"platform/screen/a.cpp", "#include \"config/config_store.h\"", true},
      {"config/a.cpp", "#include \"platform/screen/keyboard.h\"", true},
      {"conversions/a.cpp", "#include \"platform/screen/text_screen.h\"", true},
      {"console/a.cpp", "#include \"platform/screen/keyboard.h\"", false},
      {"config/a.cpp", "#include <unistd.h>", true},
      {"config/a.cpp", "#include <sys/stat.h>", true},
      {"conversions/a.cpp", "#include <fstream>", true},
      {"platform/a.cpp", "#include <fcntl.h>", false},
      {"platform/screen/a.cpp", "#include <unistd.h>", false},
      {"platform/a.cpp", "#include <sys/types.h>", false},
      {"conversions/a.cpp", "#include <string>", false},
      {"conversions/a.cpp", "// #include is how \"run/a.h\" gets in", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!LayerFault(c.file, c.line).empty(), c.fault) << c.file << ": " << c.line;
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
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string name = fs::relative(entry.path(), src).generic_string();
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
