/*
 * Checks a gateway directory after an interrupted run in two stages: first the files the stopped
 * run left, then the result of a complete run over the same directory. The order matters, because
 * the second run would change the evidence that the first stage looks at.
 */
#include "support/stopped_run.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void ExpectStoppedRunLosesNothing(crash::Installation& gateway, const fs::path& dir,
                                  bool whole_mail_in) {
  // A signal during the export run comes before there is a working MAIL.IN.
  const fs::path working_mail_in = dir / "mail.in";
  const std::string mail_in = fs::exists(working_mail_in) ? crash::ReadBytes(working_mail_in) : "";
  // A missing or empty file passes; otherwise it must end with a /EX line. A failure shows at most
  // the last 200 bytes.
  EXPECT_TRUE(!whole_mail_in || mail_in.empty() || mail_in.ends_with("\r\n/EX\r\n"))
      << mail_in.substr(mail_in.size() > 200 ? mail_in.size() - 200 : 0);
  const std::vector<std::string> left = crash::OwnFilesLeft(dir);
  EXPECT_TRUE(left.empty()) << Joined(left);
  const std::vector<std::string> published = gateway.PublishedProblems();
  EXPECT_TRUE(published.empty()) << Joined(published);

  gateway.FbbImports();
  const crash::RunResult rest = crash::RunRealProgram(dir);
  // A failed assertion returns from this function only, so the last import and the final check are
  // skipped while the calling test goes on.
  ASSERT_EQ(rest.status, 0) << rest.output;
  gateway.FbbImports();
  const std::vector<std::string> problems = gateway.Problems();
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}
