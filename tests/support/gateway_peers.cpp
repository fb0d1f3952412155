/*
 * Plays the two programs beside the gateway by creating, appending to, renaming and removing files
 * below the installation root. Fbb touches FBBMAIL and mail.in only while it holds the matching
 * lock file, and gives up its turn when the lock is taken. Mailer uses no lock: it either renames
 * a complete draft into place or leaves a packet half written until its next Deliver or Finish.
 * What Import and Collect take away is kept in memory before the file is removed.
 */
#include "support/gateway_peers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "support/crash_gateway.h"

namespace fs = std::filesystem;

namespace crash {

namespace {

// FBB's lock is a file that it creates only where there is none.
bool TakeLock(const fs::path& lock) {
  // O_EXCL makes the test and the creation one step, so two programs cannot both take the lock.
  const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void Append(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void Fbb::Forward(const std::string& messages) {
  waiting_ += messages;
  const fs::path lock = root_ / kExport / "FBBMAIL.lck";
  // Text that cannot be written now stays in `waiting_`, so even a call with an empty string
  // retries it.
  if (waiting_.empty() || !TakeLock(lock)) return;
  Append(root_ / kExport / "FBBMAIL", waiting_);
  waiting_.clear();
  fs::remove(lock);
}

void Fbb::Import() {
  const fs::path lock = root_ / kFbbImport / "mail.lck";
  const fs::path file = root_ / kFbbImport / "mail.in";
  if (!fs::exists(file) || !TakeLock(lock)) return;
  // The file may have gone between the first look and taking the lock, so only this second look
  // counts.
  if (fs::exists(file)) {
    imports_.push_back(ReadBytes(file));
    fs::remove(file);
  }
  fs::remove(lock);
}

void Mailer::Deliver(const std::string& name, const std::string& bytes, bool in_place) {
  Finish();
  const fs::path target = root_ / kInbound / name;
  if (in_place) {
    // Rounded down: of 5 bytes, 2 are written now and 3 wait in `rest_`.
    const std::size_t half = bytes.size() / 2;
    half_written_.open(target, std::ios::binary | std::ios::app);
    half_written_.write(bytes.data(), static_cast<std::streamsize>(half));
    half_written_.flush();
    if (!half_written_) throw std::runtime_error("cannot write " + target.string());
    rest_ = bytes.substr(half);
    return;
  }
  const fs::path draft = root_ / kInbound / (name + ".part");
  Append(draft, bytes);
  // Mailers keep the time the sender gave the file.
  fs::last_write_time(draft, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  fs::rename(draft, target);
}

void Mailer::Finish() {
  if (!half_written_.is_open()) return;
  half_written_.write(rest_.data(), static_cast<std::streamsize>(rest_.size()));
  half_written_.close();
  if (!half_written_) throw std::runtime_error("cannot finish an inbound packet");
  rest_.clear();
}

void Mailer::Collect() {
  std::vector<fs::path> packets;
  for (const auto& entry : fs::directory_iterator(root_ / kOutbound)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pkt") packets.push_back(entry);
  }
  // Directory order is unspecified; sorting makes the order of `collected_` repeatable.
  std::sort(packets.begin(), packets.end());
  for (const fs::path& packet : packets) {
    collected_.push_back(ReadBytes(packet));
    fs::remove(packet);
  }
}

}  // namespace crash
