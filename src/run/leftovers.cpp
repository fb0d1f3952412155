#include "run/leftovers.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// "fbf?????.pkt.tmp", as the export run names a packet it writes.
bool IsUnfinishedPacket(std::string_view name) {
  return name.size() == 16 && EqualsIgnoringCase(name.substr(0, 3), "fbf") &&
         EqualsIgnoringCase(name.substr(8), ".pkt.tmp");
}

// The temporary file of an atomic replacement or of a move across disks.
bool IsReplacementOf(std::string_view name, std::string_view file) {
  return name.size() == file.size() + 5 && name.front() == '.' &&
         EqualsIgnoringCase(name.substr(1, file.size()), file) && name.ends_with(".tmp");
}

template <typename Matches>
void RemoveIn(const std::string& dos_directory, const Matches& matches) {
  std::string directory = ResolveDosName(dos_directory);
  if (!directory.empty()) directory += "/";
  for (const std::string& name : DirectoryNames(directory, Here::current())) {
    if (!matches(name)) continue;
    const int error = posix_file::Unlink(directory + name);
    if (error != 0 && error != ENOENT) RaiseFileError(directory + name, error, kFileAccessDenied);
  }
}

}  // namespace

void RemoveLeftovers(const Configuration& config) {
  RemoveIn(config.Settings.PktPutDir, IsUnfinishedPacket);
  RemoveIn("", [](std::string_view name) { return IsReplacementOf(name, "GATE_BID.BIN"); });
  RemoveIn(config.Settings.MailInDir,
           [](std::string_view name) { return IsReplacementOf(name, "MAIL.IN"); });
}
