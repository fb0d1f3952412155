#include "platform/file_access.h"

#include <gtest/gtest.h>

namespace {

// The gateway's user 1000, in its own group 1000 and in 20 (FBB's group,
// say); the entry's owner and group as each case has them.
const AccessUser kGateway{1000, {1000, 20}, "gateway"};
const AccessUser kRoot{0, {0}, "root"};

TEST(FileAccessTest, TheOwnersTheGroupsOrTheOthersBitsApplyAsTheKernelChoosesThem) {
  struct Case {
    const char* what;
    std::uint32_t mode, owner, group;
    unsigned want;
    bool allowed;
  };
  const Case cases[] = {
      {"own file, owner may write", 0644, 1000, 1000, kMayWrite, true},
      {"own file write-protected", 0444, 1000, 1000, kMayWrite, false},
      // The owner's bits are the owner's, even when the group's allow more.
      {"own file, only the group may write", 0464, 1000, 20, kMayWrite, false},
      {"FBB's file, the group may write", 0664, 30, 20, kMayWrite, true},
      {"FBB's file, the group may only read", 0644, 30, 20, kMayWrite, false},
      {"a member's bits, not the others'", 0606, 30, 20, kMayWrite, false},
      {"another's file, the others may write", 0666, 30, 40, kMayWrite, true},
      {"another's file, read for all", 0644, 30, 40, kMayRead, true},
      {"another's private file", 0600, 30, 40, kMayRead, false},
      {"a directory to make files in", 0755, 1000, 1000, kMayWrite | kMaySearch, true},
      {"a directory without search", 0766, 30, 40, kMayWrite | kMaySearch, false},
      {"the group's directory", 0775, 30, 20, kMayWrite | kMaySearch, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeAllows(c.mode, c.owner, c.group, c.want, kGateway), c.allowed) << c.what;
    EXPECT_TRUE(ModeAllows(c.mode, c.owner, c.group, c.want, kRoot)) << c.what << " as root";
  }
}

}  // namespace
