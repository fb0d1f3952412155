#include "run/leftovers.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "conversions/fbb_lock.h"
#include "conversions/server.h"
#include "mail/commit_record.h"
#include "mail/mail_in.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/own_files.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// "fbf?????.pkt" as the export run names a packet, unfinished with this
// installation's mark: a sysop's "FBFnotes.pkt.tmp" is no packet of ours.
bool IsUnfinishedPacket(std::string_view name) {
  std::string packet;
  return IsOwnUnfinished(name, &packet) && packet.size() == 12 &&
         EqualsIgnoringCase(std::string_view(packet).substr(0, 3), "fbf") &&
         EqualsIgnoringCase(std::string_view(packet).substr(8), ".pkt");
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

void FinishStoppedRun(MailInWriter& mail_in, RunReport& report) {
  if (const std::optional<CommitRecord> record = ReadCommitRecord(); record && record->Pending()) {
    report.Line(" Finishing what a stopped run committed...");
    CarryOutCommit(*record);
  }
  mail_in.DropUncommitted();
}

void RemoveLeftovers(const Configuration& config) {
  RemoveIn(config.Settings.PktPutDir, IsUnfinishedPacket);
  // The replacements of the bulletin id counter and the commit record, the
  // copy of MAIL.IN on its way into FBB's directory: only this
  // installation's, never a sysop's file or another gateway's that merely
  // looks alike. A circular being collected belongs to answers that were
  // not committed: the request is answered again, and its text would come
  // twice.
  RemoveIn("", [](std::string_view name) {
    return IsOwnTemporaryOf(name, "GATE_BID.BIN") || IsOwnTemporaryOf(name, kCommitRecordName) ||
           EqualsIgnoringCase(name, kCircularName);
  });
  RemoveIn(config.Settings.MailInDir,
           [](std::string_view name) { return IsOwnTemporaryOf(name, "MAIL.IN"); });
  // The lock beside MAIL.IN that a stopped hand-over held: FBB would wait an
  // hour for it to age.
  ClearLeftOverLock(config.Settings.MailInDir + "\\MAIL.IN");
}
