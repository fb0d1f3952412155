// scripts/demo as a sysop starts it, in a real terminal: GO! converts the demo's
// FBB export file into a packet for the mailer and its inbound packet into
// MAIL.IN for FBB, and F7 ends the console. The script copies the demo into a
// temporary directory and uses this build's program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/record_bytes.h"
#include "support/tmux_session.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kMenuKeys = "1 UserList  2 AreaList";

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != ".keep") files.push_back(entry.path());
  }
  return files;
}

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(DemoTest, GoConvertsBothWaysAndExitEndsTheConsole) {
  ScopedWorkDir dir;
  const fs::path demo = dir.path() / "demo";
  TmuxSession::Options options;
  options.environment = {{"TARNBRIDGE_DEMO_DIR", demo.string()},
                         {"TARNBRIDGE_BINARY", TARNBRIDGE_BINARY}};
  const std::string script = std::string(TARNBRIDGE_SOURCE_ROOT) + "scripts/demo";
  TmuxSession tmux("'" + script + "'", options);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kMenuKeys, 20s)) << tmux.Capture();

  tmux.SendKeys({"F6"});
  ASSERT_TRUE(tmux.WaitForText("Performing Integrity-Test...OK", 15s)) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitForText("Moving MAIL.IN to the MAIL.IN-Dir of FBB...", 30s))
      << tmux.Capture();
  ASSERT_TRUE(tmux.WaitForText(kMenuKeys, 20s)) << tmux.Capture();
  tmux.SendKeys({"F7"});
  const std::optional<int> exit_code = tmux.WaitForExit(15s);
  ASSERT_TRUE(exit_code.has_value()) << tmux.Capture();
  EXPECT_EQ(*exit_code, 0);

  // Packet to FidoNet: one complete packet from the gateway to its uplink
  // with the bulletin, the netmail and the e-mail; the server's request
  // stayed out. FBB's export file is gone.
  const std::vector<fs::path> outbound = FilesIn(demo / "fido" / "out");
  ASSERT_EQ(outbound.size(), 1u);
  EXPECT_EQ(outbound[0].extension(), ".pkt");
  const std::string packet = Bytes(outbound[0]);
  ASSERT_GT(packet.size(), 60u);
  EXPECT_EQ(WordAt(packet, 0), 100u);  // from 2:280/100
  EXPECT_EQ(WordAt(packet, 2), 1u);    // to 2:280/1
  EXPECT_EQ(WordAt(packet, 22), 280u);
  EXPECT_TRUE(Contains(packet, "AREA:PACKET.GER\r"));
  EXPECT_TRUE(Contains(packet, "\x01INTL 2:246/7 2:280/100\r"));
  EXPECT_TRUE(Contains(packet, "\x01INTL 2:280/901 2:280/100\r"));
  EXPECT_TRUE(Contains(packet, "TO: marta@example.org\r\n"));
  EXPECT_FALSE(Contains(packet, "userinfo"));
  EXPECT_EQ(packet.substr(packet.size() - 3), std::string("\0\0\0", 3));
  EXPECT_FALSE(fs::exists(demo / "fbb" / "export" / "FBBMAIL"));

  // FidoNet to packet: MAIL.IN handed to FBB's import directory with the
  // server's three answers and the three messages of the inbound packet.
  const fs::path mail_in = demo / "fbb" / "import" / "mail.in";
  ASSERT_TRUE(fs::exists(mail_in));
  EXPECT_FALSE(fs::exists(demo / "mail.in"));
  const std::string mail = Bytes(mail_in);
  for (const char* line :
       {"SP DK2XY @ DB0TRB < SERVER $102_DB0FID\r\n** USER-INFO **\r\n",
        "SP DK2XY @ DB0TRB < SERVER $103_DB0FID\r\n** AREALIST-INFO **\r\n",
        "SP DK2XY @ DB0TRB < SERVER $104_DB0FID\r\n** Tarnbridge Manual **\r\n",
        "SB PACKET @ FIDO < HansMe $105_DB0FID\r\n", "SP DL1ABC @ DB0TRB < JandeV $106_DB0FID\r\n",
        "SP DK2XY @ DB0TRB < TomBer $107_DB0FID\r\n"}) {
    EXPECT_TRUE(Contains(mail, line)) << line;
  }
  EXPECT_TRUE(FilesIn(demo / "fido" / "in").empty()) << "the converted packet is deleted";

  // The run's statistics, and the counter saved after the last id.
  const std::string log = Bytes(demo / "tarnbr.log");
  EXPECT_TRUE(Contains(log, " F>P MsgType 1/2/3/4: 1/0/2/0\r\n"));
  EXPECT_TRUE(Contains(log, "\r\nP>F Packet/Echom./Netm./Email/Server: 1/0/1/1/3\r\n"));
  EXPECT_TRUE(Contains(log, "\r\nLast BID: 108,S.Version: "));
  EXPECT_EQ(Bytes(demo / "GATE_BID.BIN"), "108");
}

}  // namespace
