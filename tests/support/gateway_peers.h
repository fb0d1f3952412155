// The two programs beside a gateway installation (crash_gateway.h), as the
// gateway meets them through its directories. FBB appends what it forwards
// to FBBMAIL and imports MAIL.IN, each under its lock file; the mailer
// delivers inbound packets and takes the gateway's packets to toss them.
// What each peer took away is kept for counting (exactly_once.h).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace crash {

class Fbb {
 public:
  explicit Fbb(std::filesystem::path root) : root_(std::move(root)) {}

  // Appends messages to FBBMAIL under FBB's lock. While the gateway holds
  // the lock they wait, in order, for a later call.
  void Forward(const std::string& messages);
  bool Waiting() const { return !waiting_.empty(); }
  // Imports and removes MAIL.IN from the import directory, unless the lock
  // beside it is held.
  void Import();
  const std::vector<std::string>& imports() const { return imports_; }

 private:
  std::filesystem::path root_;
  std::string waiting_;
  std::vector<std::string> imports_;
};

class Mailer {
 public:
  explicit Mailer(std::filesystem::path root) : root_(std::move(root)) {}

  // Delivers a packet into the inbound directory: written under a name of
  // the mailer's own, dated back and renamed; or `in_place` under its final
  // name, the first half now and the rest on the next call of Deliver or
  // Finish, through the same open file whatever its name has become.
  void Deliver(const std::string& name, const std::string& bytes, bool in_place);
  // Completes what is half written.
  void Finish();
  // Takes every packet from the outbound directory.
  void Collect();
  const std::vector<std::string>& collected() const { return collected_; }

 private:
  std::filesystem::path root_;
  std::ofstream half_written_;
  std::string rest_;
  std::vector<std::string> collected_;
};

}  // namespace crash
