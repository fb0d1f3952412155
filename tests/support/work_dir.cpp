/*
 * Gives a test its own directory and helpers that read and write files in it. The constructor
 * remembers the current directory before it moves into the new one, and the destructor goes back
 * before it deletes the tree. The current directory belongs to the whole process, so these objects
 * must be nested, not overlapped. The member functions join names to the stored path and so do not
 * depend on where the process currently is.
 */
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// In lower case, as FBB wants a path it forwards into: --check warns of a
// capital letter in the export directory's path.
fs::path MakeLowerCaseTemporaryDirectory() {
  // mkdtemp may pick capitals: a name ending in "aB3xYz" is replaced by one ending in "ab3xyz". If
  // that name is already taken, mkdir fails and the loop draws another.
  for (;;) {
    std::string made = (fs::temp_directory_path() / "tarnbridge-test-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::string lowered = made;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered == made) return made;
    const bool taken = mkdir(lowered.c_str(), 0700) == 0;
    rmdir(made.c_str());
    if (taken) return lowered;
  }
}

}  // namespace

ScopedWorkDir::ScopedWorkDir() : previous_(fs::current_path()) {
  path_ = MakeLowerCaseTemporaryDirectory();
  fs::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
  // The error code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  // A test may have taken away its own rights to the directory; without them the entries could not
  // be removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScopedWorkDir::WriteFile(const fs::path& name, std::string_view bytes) const {
  const fs::path full = path_ / name;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
}

std::string ScopedWorkDir::ReadFile(const fs::path& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (path_ / name).string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScopedWorkDir::Exists(const fs::path& name) const {
  return fs::exists(path_ / name);
}

void ScopedWorkDir::MakeDir(const fs::path& name) const {
  fs::create_directories(path_ / name);
}

std::string ReadProgramFile(const ScopedWorkDir& dir, std::string_view dos_name) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // Only the name on disk is raised to upper case: "Mail.In" matches "MAIL.IN", but a lower-case
    // `dos_name` would match nothing.
    if (name.size() != dos_name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      same = same && std::toupper(static_cast<unsigned char>(name[i])) == dos_name[i];
    }
    if (same) return dir.ReadFile(name);
  }
  // ADD_FAILURE does not end the test, so the caller goes on with an empty string.
  ADD_FAILURE() << dos_name << " was not written";
  return {};
}

std::string ReadFixture(std::string_view name) {
  const fs::path full = fs::path(TARNBRIDGE_FIXTURES) / name;
  std::ifstream in(full, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + full.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
