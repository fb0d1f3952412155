// A FIFO or a link in place of a file the gateway opens, run as cron runs
// it: a FIFO would make the open wait for a writer that never comes (beyond
// SIGTERM), and a dangling link would let the run create its target
// anywhere. Each is refused with the fatal report naming it, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/crash_gateway.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

// The demo, with a SERVER request that reads every text of the sysop's and
// enough inbound mail for the INFO bulletin (ten messages).
void PrepareDemo(const fs::path& dir) {
  fs::copy(fs::path(TARNBRIDGE_SOURCE_ROOT) / "examples/demo", dir, fs::copy_options::recursive);
  for (const char* copy : {"0a1b2c3e.pkt", "0a1b2c3f.pkt", "0a1b2c40.pkt"}) {
    fs::copy_file(dir / "fido/in/0a1b2c3d.pkt", dir / "fido/in" / copy);
  }
  const fs::path fbbmail = dir / "fbb/export/FBBMAIL";
  std::string text = crash::ReadBytes(fbbmail);
  const std::string request = "userinfo arealist manual";
  text.replace(text.find(request), request.size(), request + " bbsinfo");
  std::ofstream(fbbmail, std::ios::binary) << text;
}

// The "  File: " line of the fatal report.
std::string ReportedFile(const std::string& out) {
  const std::size_t at = out.find("\n  File: ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + 9;
  return out.substr(start, out.find('\n', start) - start);
}

struct Case {
  const char* name;  // relative to the working directory
  bool fifo;         // else a dangling link to "elsewhere/created"
};

TEST(FileKindsTest, AFifoOrALinkInPlaceOfAFileStopsTheRunWithTheFileNamed) {
  const Case cases[] = {
      {"TARNBR.LOG", true},   {"TARNBR.MAN", true},   {"TARNBR.BBS", true},
      {"TARNBR.INF", true},   {"GATE_BBS.CFG", true}, {"GATE_USR.CFG", true},
      {"GATE_ARP.CFG", true}, {"GATE_ARF.CFG", true}, {"fbb/export/FBBMAIL.lck", true},
      {"tarnbr.lck", true},   {"tarnbr.lck", false},  {"TARNBR.LOG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " as a FIFO" : " as a dangling link"));
    crash::ScratchDir scratch;
    const fs::path dir = scratch.path() / "gateway";
    PrepareDemo(dir);
    fs::create_directory(scratch.path() / "elsewhere");
    const fs::path entry = dir / c.name;
    fs::remove(entry);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    } else {
      fs::create_symlink(scratch.path() / "elsewhere/created", entry);
    }

    const ProgramRun run = RunTarnbridge(dir, {"run"});  // killed after 20 s
    ASSERT_FALSE(run.timed_out) << "the run hangs\n" << run.out;
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("OOPS! Tarnbridge has detected an fatal error."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n Error: File access denied\n"), std::string::npos) << run.out;
    EXPECT_TRUE(ReportedFile(run.out).ends_with(fs::path(c.name).filename().string())) << run.out;
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
    const fs::file_type kind = fs::symlink_status(entry).type();
    EXPECT_EQ(kind, c.fifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

}  // namespace
