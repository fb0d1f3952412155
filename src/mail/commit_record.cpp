#include "mail/commit_record.h"

#include <array>
#include <charconv>
#include <utility>

#include "platform/directory_handle.h"
#include "platform/files.h"
#include "platform/run_error.h"

namespace {

// Spelt as the gateway creates it: the record is looked for under that name
// only, with no search through the working directory each time.
constexpr std::string_view kRecordFile = "gate_cmt.rec";

// The record is a list of fields, each ended by a zero byte, since a file
// name holds any other byte: "M" and MAIL.IN's length; "P", size, offset
// and name of a part; "R", from and to; "D" and a name.
constexpr char kEnd = '\0';
// A batch's names and a few parts are far shorter.
constexpr std::size_t kLargestRecord = 1 << 20;

void AddField(std::string& bytes, std::string_view field) {
  bytes.append(field);
  bytes.push_back(kEnd);
}

std::string RecordBytes(const CommitRecord& record) {
  std::string bytes;
  AddField(bytes, "M");
  AddField(bytes, std::to_string(record.MailInLength));
  for (const ConvertedPart& part : record.Parts) {
    AddField(bytes, "P");
    AddField(bytes, std::to_string(part.Size));
    AddField(bytes, std::to_string(part.Offset));
    AddField(bytes, part.Name);
  }
  for (const FileRename& rename : record.Renames) {
    AddField(bytes, "R");
    AddField(bytes, rename.From);
    AddField(bytes, rename.To);
  }
  for (const std::string& name : record.Deletions) {
    AddField(bytes, "D");
    AddField(bytes, name);
  }
  return bytes;
}

class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
  bool AtEnd() const { return rest_.empty(); }

  std::string Text() {
    const std::size_t end = rest_.find(kEnd);
    if (end == std::string_view::npos) Refuse();
    std::string field(rest_.substr(0, end));
    rest_.remove_prefix(end + 1);
    return field;
  }

  std::int64_t Number() {
    const std::string field = Text();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < 0) Refuse();
    return value;
  }

  [[noreturn]] static void Refuse() {
    RaiseRunErrorOn(std::string(kCommitRecordName), kInvalidNumericFormat, 0);
  }

 private:
  std::string_view rest_;
};

CommitRecord ParseRecord(std::string_view bytes) {
  CommitRecord record;
  FieldReader fields(bytes);
  if (fields.Text() != "M") FieldReader::Refuse();
  record.MailInLength = fields.Number();
  while (!fields.AtEnd()) {
    const std::string tag = fields.Text();
    if (tag == "P") {
      ConvertedPart part;
      part.Size = fields.Number();
      part.Offset = fields.Number();
      part.Name = fields.Text();
      record.Parts.push_back(std::move(part));
    } else if (tag == "R") {
      FileRename rename;
      rename.From = fields.Text();
      rename.To = fields.Text();
      record.Renames.push_back(std::move(rename));
    } else if (tag == "D") {
      record.Deletions.push_back(fields.Text());
    } else {
      FieldReader::Refuse();
    }
  }
  return record;
}

}  // namespace

std::optional<CommitRecord> ReadCommitRecord() {
  if (!DirectoryHandle("").Holds(kRecordFile)) return std::nullopt;
  ByteReader file;
  file.Open(kRecordFile);
  std::string bytes;
  std::array<std::uint8_t, 4096> chunk{};
  for (std::size_t got; (got = file.Read(chunk)) > 0;) {
    bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
    if (bytes.size() > kLargestRecord) FieldReader::Refuse();
  }
  file.Close();
  return ParseRecord(bytes);
}

void WriteCommitRecord(const CommitRecord& record) {
  ReplaceFileAtomically(kRecordFile, RecordBytes(record));
}

namespace {

// A recorded name is a Linux path, taken as it stands: it was read from a
// directory or resolved when the record was written, so that no name a
// mailer chose ("..\\x.pkt") is read as a DOS path again.
struct PathParts {
  std::string directory;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The directories a commit changes, each held open once and synced before
// the record says the changes are made.
class TouchedDirectories {
 public:
  DirectoryHandle& Of(const std::string& directory) {
    for (auto& [path, handle] : handles_) {
      if (path == directory) return handle;
    }
    return handles_.emplace_back(directory, DirectoryHandle::AtPath(directory)).second;
  }
  void SyncAll() {
    for (auto& entry : handles_) entry.second.Sync();
  }

 private:
  std::vector<std::pair<std::string, DirectoryHandle>> handles_;
};

// The renames and deletions done and made durable in their directories;
// returns the record without them.
CommitRecord CarryOutActions(CommitRecord record) {
  if (!record.Pending()) return record;
  TouchedDirectories directories;
  // A target taken since (by another gateway in a shared directory) keeps
  // the sources back: nothing is deleted, and the next run starts over.
  bool renamed = true;
  for (const FileRename& rename : record.Renames) {
    const PathParts from = SplitPath(rename.From);
    DirectoryHandle& directory = directories.Of(from.directory);
    // One already renamed before a stop has no source left.
    if (directory.RenameIfFree(from.name, SplitPath(rename.To).name) ==
        DirectoryHandle::Renamed::kTargetTaken) {
      renamed = false;
    }
  }
  for (const std::string& path : record.Deletions) {
    const PathParts file = SplitPath(path);
    // One already gone (done before a stop) is passed over.
    if (renamed) directories.Of(file.directory).DeleteIfThere(file.name);
  }
  directories.SyncAll();
  record.Renames.clear();
  record.Deletions.clear();
  return record;
}

}  // namespace

void CarryOutCommit(CommitRecord record) {
  if (!record.Pending()) return;
  WriteCommitRecord(CarryOutActions(std::move(record)));
}

std::int64_t ConvertedPartOf(const CommitRecord& record, std::string_view name, std::int64_t size,
                             PartSize match) {
  for (const ConvertedPart& part : record.Parts) {
    if (part.Name != name) continue;
    const bool same = part.Size == size || (match == PartSize::kMayHaveGrown && size > part.Size);
    return same && part.Offset <= size ? part.Offset : 0;
  }
  return 0;
}
