// Local accounts, shell links and the session through the Windows API, run under Wine.
#include "platform/win32/accounts.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/session.h"
#include "platform/win32/shortcuts.h"
#include "platform/win32/test_support.h"

namespace win32 {
namespace {

constexpr const char* kName = "TorvaneWineTest";

class AccountsTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)accounts_.delete_user(kName); }
  Accounts accounts_;
};

// Wine keeps added users in a list of the process and answers NetUserGetInfo at level 11 with
// NERR_InternalError; it neither refuses a name twice nor makes a profile.
TEST_F(AccountsTest, UserIsAddedAndDeletedThroughTheAccountInterface) {
  const auto added =
      accounts_.add_user(kName, platform::SecretText("Pässwörd-Ωμέγα"), "Gaming Profile - Torvane");
  ASSERT_TRUE(added.ok()) << added.code << " " << added.message;

  const auto info = accounts_.get_user_info(kName);
  if (info.result.ok()) {
    EXPECT_EQ(info.last_logon, 0u) << "never signed in";
  } else {
    EXPECT_FALSE(info.result.message.empty()) << "a refusal comes with a text";
  }

  const auto deleted = accounts_.delete_user(kName);
  EXPECT_TRUE(deleted.ok()) << deleted.code << " " << deleted.message;
  const auto again = accounts_.delete_user(kName);
  EXPECT_EQ(again.code, platform::NERR_UserNotFound);
  EXPECT_FALSE(again.message.empty()) << "Windows' text for the code";
}

TEST_F(AccountsTest, ProfileCallsRefuseWhatIsNoSid) {
  for (const char* bad : {"", "S-1-5-21-1\\..\\Other", "ProfileList", "S-1-x"}) {
    EXPECT_FALSE(accounts_.profile_folder(bad)) << bad;
    EXPECT_FALSE(accounts_.delete_profile(bad).ok()) << bad;
  }
  EXPECT_FALSE(accounts_.local_account_sid("Nobody-Torvane-Test"));
}

TEST(SessionTest, ProcessUserIsReadFromTheToken) {
  Session session;
  const auto sid = session.user_sid();
  ASSERT_TRUE(sid);
  EXPECT_TRUE(sid->starts_with("S-1-5-")) << *sid;
}

// Wine keeps a link's target through the ANSI code page only (real Windows keeps it in UTF-16),
// so the target here uses the curly quotes that page has; the texts take U+201B as well.
TEST(ShortcutsTest, LinkKeepsPathsWithQuotesAndScriptCharactersUnchanged) {
  const testing::ScratchDir dir;
  // Quotes that a shell script would take as string ends, and its escape and variable marks.
  const std::string target = dir.file("Game’s ‘Launch‚er’ $env:x `n 'y'.exe");
  FileSystem files;
  ASSERT_TRUE(files.write_file(target, "MZ"));

  const platform::Shortcut link{.target = target,
                                .arguments = "--processStart \"Discord.exe\" ‛$(calc)’",
                                .working_directory = dir.path(),
                                .description = "Torvane ‛ Gaming Optimization Tool",
                                .icon_path = target,
                                .icon_index = 0};
  Shortcuts shortcuts;
  const std::string path = dir.file("Game’s link.lnk");
  const auto saved = shortcuts.save_shortcut(path, link);
  ASSERT_TRUE(saved.ok) << saved.message;
  const auto read = shortcuts.read_shortcut(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, link.target);
  EXPECT_EQ(read->arguments, link.arguments);
  EXPECT_EQ(read->working_directory, link.working_directory);
  EXPECT_EQ(read->description, link.description);
  EXPECT_EQ(read->icon_path, link.icon_path);

  EXPECT_FALSE(shortcuts.read_shortcut(target));
  EXPECT_FALSE(shortcuts.save_shortcut(dir.file("missing\\x.lnk"), link).ok);
}

}  // namespace
}  // namespace win32
