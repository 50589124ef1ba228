// Local accounts, shell links and the session through the Windows API, run under Wine.
#include "platform/win32/accounts.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/session.h"
#include "platform/win32/shortcuts.h"
#include "platform/win32/test_support.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

constexpr const char* kName = "TorvaneWineTest";

class AccountsTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)accounts_.delete_user(kName); }
  Accounts accounts_;
};

TEST_F(AccountsTest, UserIsAddedAndDeletedThroughTheAccountInterface) {
  const auto added =
      accounts_.add_user(kName, platform::SecretText("Pässwörd-Ωμέγα"), "Gaming Profile - Torvane");
  ASSERT_TRUE(added.ok()) << added.code << " " << added.message;
  EXPECT_EQ(accounts_.add_user(kName, platform::SecretText("abcd"), "").code,
            platform::NERR_UserExists);

  const auto info = accounts_.get_user_info(kName);
  EXPECT_TRUE(info.result.ok()) << info.result.code << " " << info.result.message;
  EXPECT_EQ(info.last_logon, 0u) << "never signed in";

  const auto deleted = accounts_.delete_user(kName);
  EXPECT_TRUE(deleted.ok()) << deleted.code << " " << deleted.message;
  const auto gone = accounts_.get_user_info(kName);
  EXPECT_EQ(gone.result.code, platform::NERR_UserNotFound);
  EXPECT_FALSE(gone.result.message.empty()) << "Windows' text for the code";
  EXPECT_EQ(accounts_.delete_user(kName).code, platform::NERR_UserNotFound);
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

TEST(ShortcutsTest, LinkKeepsPathsWithQuotesAndScriptCharactersUnchanged) {
  const testing::ScratchDir dir;
  // Quotes that a shell script would take as string ends, and its escape and variable marks.
  const std::string folder = dir.file("Game’s ‘Launcher‚‛ $env:x `n 'y'");
  ASSERT_TRUE(::CreateDirectoryW(to_wide(folder)->c_str(), nullptr));
  FileSystem files;
  const std::string target = folder + "\\Launch’er.exe";
  ASSERT_TRUE(files.write_file(target, "MZ"));

  const platform::Shortcut link{.target = target,
                                .arguments = "--processStart \"Discord.exe\" ’$(calc)’",
                                .working_directory = folder,
                                .description = "Torvane - Gaming Optimization Tool",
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
