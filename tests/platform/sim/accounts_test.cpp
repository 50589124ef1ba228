// The simulated PC's accounts, profiles, session and shell links.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/sim/state/password_hash.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::SecretText;

constexpr const char* kSecret = "Corr3ct-Horse";

class AccountsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    machine_->set_admin(true);
  }

  void write(const std::string& path) {
    machine_->sandbox().make_directories(path.substr(0, path.find_last_of('\\')));
    ASSERT_TRUE(machine_->files().write_file(path, "old")) << path;
  }

  platform::AccountResult add(const char* name, const char* password = kSecret) {
    return machine_->accounts().add_user(name, SecretText(password), "comment");
  }
};

TEST_F(AccountsTest, NewAccountKeepsOnlyADigestThatTheSignInChecks) {
  ASSERT_TRUE(add("Torvane").ok());
  const auto account = machine_->account_table().find("torvane");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, "Torvane");
  EXPECT_TRUE(account->users_member);
  EXPECT_FALSE(account->admin);
  EXPECT_EQ(account->password_hash.find(kSecret), std::string::npos);
  EXPECT_FALSE(machine_->sign_in("Torvane", "corr3ct-horse"));
  EXPECT_TRUE(machine_->sign_in("Torvane", kSecret));
}

TEST_F(AccountsTest, AccountCallsAnswerWindowsCodesAndTexts) {
  ASSERT_TRUE(add("Torvane").ok());
  machine_->account_table().set_minimum_password_length(8);
  struct Case {
    const char* what;
    platform::AccountResult result;
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"name taken in another case", add("TORVANE"), 2224, "The account already exists."},
      {"password under the policy", add("Other", "short"), 2245,
       "The password does not meet the password policy requirements. Check the minimum "
       "password length, password complexity and password history requirements."},
      {"unknown account", machine_->accounts().delete_user("Nobody"), 2221,
       "The user name could not be found."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.code, c.code) << c.what;
    EXPECT_EQ(c.result.message, c.text) << c.what;
  }
  machine_->set_ui_language(0x0C0A);
  EXPECT_EQ(add("Torvane").message, "La cuenta ya existe.");
  machine_->set_admin(false);
  EXPECT_EQ(add("Third").code, 5u);
  EXPECT_EQ(machine_->accounts().delete_user("Torvane").code, 5u);
}

TEST_F(AccountsTest, FirstSignInMakesTheProfileBesideAFolderOfTheSameName) {
  // A folder of an older account of that name is not the new account's.
  write(R"(C:\Users\Torvane\Documents\old.txt)");
  ASSERT_TRUE(add("Torvane").ok());
  const std::string sid = *machine_->accounts().local_account_sid("Torvane");
  EXPECT_FALSE(machine_->accounts().profile_folder(sid));
  EXPECT_EQ(machine_->accounts().get_user_info("Torvane").last_logon, 0u);

  ASSERT_TRUE(machine_->sign_in("Torvane", kSecret));
  EXPECT_EQ(machine_->accounts().profile_folder(sid), R"(C:\Users\Torvane.GAMING-PC)");
  EXPECT_EQ(machine_->session().user_sid(), sid);
  EXPECT_EQ(machine_->system().environment("USERNAME"), "Torvane");
  EXPECT_EQ(machine_->system().environment("TEMP"),
            R"(C:\Users\Torvane.GAMING-PC\AppData\Local\Temp)");
  EXPECT_EQ(machine_->system().known_folder(platform::KnownFolder::desktop),
            R"(C:\Users\Torvane.GAMING-PC\Desktop)");
  EXPECT_TRUE(machine_->files().is_directory(R"(C:\Users\Torvane.GAMING-PC\AppData\Local\Temp)"));
  EXPECT_GT(machine_->accounts().get_user_info("Torvane").last_logon, 0u);
}

TEST_F(AccountsTest, ProfileIsDeletedBySidOnlyWhenItsAccountHasNoSession) {
  write(R"(C:\Users\Torvane\old.txt)");
  ASSERT_TRUE(add("Torvane").ok());
  const std::string sid = *machine_->accounts().local_account_sid("Torvane");
  ASSERT_TRUE(machine_->sign_in("Torvane", kSecret));
  ASSERT_TRUE(machine_->sign_in("gamer", ""));
  EXPECT_EQ(machine_->accounts().delete_profile(sid).code, 32u);

  machine_->sign_out("Torvane");
  ASSERT_TRUE(machine_->accounts().delete_user("Torvane").ok());
  EXPECT_TRUE(machine_->accounts().delete_profile(sid).ok());
  EXPECT_FALSE(machine_->files().is_directory(R"(C:\Users\Torvane.GAMING-PC)"));
  EXPECT_TRUE(machine_->files().is_file(R"(C:\Users\Torvane\old.txt)"));
  EXPECT_EQ(machine_->accounts().delete_profile(sid).code, 2u);
}

TEST_F(AccountsTest, ShellLinksAreFilesUnderTheFolderPermissions) {
  const platform::Shortcut link{.target = R"(C:\Program Files\Torvane\Torvane.exe)",
                                .arguments = "--x 'y' $z `w`",
                                .working_directory = R"(C:\Program Files\Torvane)",
                                .description = "Torvane",
                                .icon_path = R"(C:\Program Files\Torvane\logo.ico)"};
  const std::string path = R"(C:\Users\Public\Desktop\Torvane.lnk)";
  ASSERT_TRUE(machine_->shortcuts().save_shortcut(path, link).ok);
  EXPECT_EQ(machine_->shortcuts().read_shortcut(path), link);

  machine_->set_admin(false);
  const auto refused =
      machine_->shortcuts().save_shortcut(R"(C:\Users\Public\Desktop\b.lnk)", link);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Access is denied.");
  EXPECT_TRUE(machine_->shortcuts().save_shortcut(R"(C:\Users\gamer\Desktop\b.lnk)", link).ok);
  EXPECT_FALSE(machine_->shortcuts().save_shortcut(R"(C:\Nowhere\b.lnk)", link).ok);
  EXPECT_FALSE(machine_->shortcuts().read_shortcut(R"(C:\Windows\System32\srcore.dll)"));
}

TEST_F(AccountsTest, SavedStateKeepsAccountsAndTheSignedInUser) {
  ASSERT_TRUE(add("Torvane").ok());
  ASSERT_TRUE(machine_->sign_in("Torvane", kSecret));
  const auto file = sandbox_.path() / "state.json";
  ASSERT_TRUE(machine_->save(file));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(kSecret), std::string::npos);

  const auto loaded = sim::Machine::load({.sandbox = sandbox_.path()}, file);
  EXPECT_EQ(loaded->system().environment("USERNAME"), "Torvane");
  EXPECT_EQ(loaded->session().user_sid(), machine_->session().user_sid());
  EXPECT_TRUE(loaded->sign_in("Torvane", kSecret));
}

TEST(PasswordHash, DigestIsSaltedAndChecksTheWholePassword) {
  const std::string first = sim::hash_password("pässwörd");
  EXPECT_NE(first, sim::hash_password("pässwörd"));
  EXPECT_TRUE(sim::password_matches("pässwörd", first));
  EXPECT_FALSE(sim::password_matches("pässwör", first));
  EXPECT_FALSE(sim::password_matches("", first));
  EXPECT_TRUE(sim::password_matches("", ""));
}

}  // namespace
}  // namespace sim_test
