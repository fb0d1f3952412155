// A fresh temporary working directory for one test: created and made the
// current directory on construction, left and removed on destruction. Tests
// use real files in it; nothing of the file system is mocked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (relative to the directory), creating parent directories.
  void WriteFile(const std::filesystem::path& name, std::string_view bytes) const;
  std::string ReadFile(const std::filesystem::path& name) const;
  bool Exists(const std::filesystem::path& name) const;
  void MakeDir(const std::filesystem::path& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The bytes of a file the program wrote in `dir`, whatever case it gave the
// name; `dos_name` is upper case. Fails the calling test if there is none.
std::string ReadProgramFile(const ScopedWorkDir& dir, std::string_view dos_name);

// The bytes of a fixture file in tests/fixtures/.
std::string ReadFixture(std::string_view name);
