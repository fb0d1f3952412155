// The commit record GATE_CMT.REC in the working directory: how much of the
// working MAIL.IN is committed, and what must become of the files whose
// messages that includes. Every message leaves exactly once because its
// source goes only after a commit says MAIL.IN (or a published packet)
// holds it: before the record is replaced, the files it names are still
// to be converted; after, they are as good as gone, and the next run
// finishes what a stopped run left (a packet still to be renamed into the
// outbound, a packet or a taken export file still to be deleted, a damaged
// packet still to be kept as .bad). A file converted only in part (a run
// out of bulletin ids) is named with how far, so that the next run goes on
// from there. The record is replaced atomically, so it is always whole;
// only a run under the run lock and the MAIL.IN writer change it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCommitRecordName = "GATE_CMT.REC";

// A file whose messages before `Offset` are committed, while it was `Size`
// bytes long.
struct ConvertedPart {
  std::string Name;
  std::int64_t Size = 0;
  std::int64_t Offset = 0;
  bool operator==(const ConvertedPart&) const = default;
};

// Names are Linux paths, as resolved when the record is written; a rename
// stays within its directory.
struct FileRename {
  std::string From;
  std::string To;
  bool operator==(const FileRename&) const = default;
};

struct CommitRecord {
  // MAIL.IN's length at the end of its last committed message; whatever
  // stands after it is dropped before anything more is written.
  std::int64_t MailInLength = 0;
  std::vector<ConvertedPart> Parts;
  // Still to be done, in this order, for each file that still exists.
  std::vector<FileRename> Renames;
  std::vector<std::string> Deletions;
  bool operator==(const CommitRecord&) const = default;

  bool Pending() const { return !Renames.empty() || !Deletions.empty(); }
};

// nullopt when there is none (a new installation, or one from before the
// record); a record that cannot be read stops the run with error 106.
std::optional<CommitRecord> ReadCommitRecord();
// Durable when it returns.
void WriteCommitRecord(const CommitRecord& record);

// The renames whose source is still there, then the deletions of the files
// still there, and the record without them. Called at the start of a run
// (what a stopped run committed) and by each commit once it is written. A
// rename whose target is taken since keeps every deletion back.
void CarryOutCommit(CommitRecord record);

// Where a conversion goes on in the file `name` of `size` bytes: the offset
// recorded for it, or 0. A file of another size under the same name is a
// new file, except that the export file a run took may still have grown
// after its record (a writer that opened it before): kMayHaveGrown takes a
// larger file for the same.
enum class PartSize { kSame, kMayHaveGrown };
std::int64_t ConvertedPartOf(const CommitRecord& record, std::string_view name, std::int64_t size,
                             PartSize match = PartSize::kSame);
