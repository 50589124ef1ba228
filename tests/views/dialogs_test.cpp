#include "views/dialogs.h"

#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "utils/json_io.h"

namespace {

// A page with its dialog host, shown offscreen.
class DialogTest : public test_support::QtTest {
 protected:
  DialogTest() {
    page_.resize(1250, 850);
    host_ = new views::OverlayHost(&page_);
    page_.show();
  }

  QPushButton* button(const char* name) {
    auto* dialog = host_->top_dialog();
    return dialog ? dialog->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
  }

  void click(const char* name) {
    QPushButton* target = button(name);
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
  }

  void click_scrim() { QTest::mouseClick(host_, Qt::LeftButton, {}, QPoint(5, 5)); }

  QWidget page_;
  views::OverlayHost* host_;
};

TEST_F(DialogTest, ProceedClosesTheConfirmationBeforeRunningTheAction) {
  int calls = 0;
  int dialogs_open_at_call = -1;
  views::show_confirmation_dialog(*host_, "en", utils::COLORS, "Apply?", "Changes Windows.", [&] {
    ++calls;
    dialogs_open_at_call = host_->dialog_count();
  });
  ASSERT_EQ(button("confirm_proceed")->text(), "Yes, Apply");

  click("confirm_proceed");

  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialogs_open_at_call, 0);
}

TEST_F(DialogTest, CancelAndOutsideClicksNeverConfirm) {
  bool confirmed = false;
  views::show_confirmation_dialog(*host_, "es", utils::COLORS, "T", "M", [&] { confirmed = true; });
  click_scrim();
  EXPECT_EQ(host_->dialog_count(), 1) << "the confirmation is modal";

  click("confirm_cancel");

  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(confirmed);
}

TEST_F(DialogTest, InfoDialogSaysOkInEveryLanguageAndClosesOnAnOutsideClick) {
  views::show_info_dialog(*host_, utils::COLORS, "Title", "Content");
  EXPECT_EQ(button("ok")->text(), "OK");
  click_scrim();
  EXPECT_EQ(host_->dialog_count(), 0);
}

TEST_F(DialogTest, ClosingTheTopDialogShowsTheOneBelow) {
  views::show_disclaimer_readonly(*host_, "en", utils::COLORS);
  views::show_info_dialog(*host_, utils::COLORS, "More", "Info");
  auto* terms = host_->findChild<views::OverlayDialog*>("terms_dialog");
  ASSERT_NE(terms, nullptr);
  EXPECT_FALSE(terms->isVisible());

  click("ok");
  EXPECT_TRUE(terms->isVisible());
  click("close");
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(host_->isVisible());
}

class DisclaimerTest : public DialogTest {
 protected:
  DisclaimerTest()
      : file_(sandbox_.path() / "app_settings.json"),
        store_(file_, nlohmann::ordered_json{{"language", "de"}, {"kept", 1}}) {}

  void show() {
    views::show_disclaimer_dialog(
        *host_, "en", utils::COLORS, store_, [this] { return accepted_at_; },
        [this](bool accepted) {
          answer_ = accepted;
          dialogs_open_at_answer_ = host_->dialog_count();
        });
  }

  test_support::Sandbox sandbox_;
  std::filesystem::path file_;
  utils::SettingsStore store_;
  std::chrono::system_clock::time_point accepted_at_ =
      std::chrono::sys_seconds(std::chrono::seconds(1'790'000'000)) +
      std::chrono::microseconds(250'000);
  std::optional<bool> answer_;
  int dialogs_open_at_answer_ = -1;
};

TEST_F(DisclaimerTest, DecliningWritesNothing) {
  show();
  click("disclaimer_decline_button");

  EXPECT_EQ(answer_, false);
  EXPECT_EQ(dialogs_open_at_answer_, 0);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(store_.get_bool("disclaimer_accepted"), std::nullopt);
}

TEST_F(DisclaimerTest, AcceptingRecordsItWithItsDateAndSaves) {
  show();
  click("disclaimer_accept_button");

  EXPECT_EQ(answer_, true);
  EXPECT_EQ(dialogs_open_at_answer_, 0);
  const auto saved = utils::read_json_file(file_);
  ASSERT_EQ(saved.status, utils::JsonFile::Status::ok);
  const auto date = utils::settings_datetime(accepted_at_);
  EXPECT_TRUE(date.ends_with(".250000"));
  EXPECT_EQ(saved.value, nlohmann::ordered_json::parse(
                             R"({"language": "de", "kept": 1, "disclaimer_accepted": true,
                                 "disclaimer_accepted_date": ")" +
                             date + "\"}"));
}

TEST_F(DialogTest, PrivacyPolicyScrollsAndCanBeSelected) {
  test_support::Sandbox sandbox;
  const auto file = sandbox.path() / "PRIVACY_POLICY.txt";
  std::string text =
      std::string(80, '=') + "\n" + std::string(20, ' ') + "TORVANE - PRIVACY POLICY\n\n";
  for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + "\n";
  std::ofstream(file, std::ios::binary) << text;

  views::show_privacy_policy(*host_, "ko", utils::COLORS, file);

  auto* view = host_->findChild<QPlainTextEdit*>("privacy_text");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(view->toPlainText().startsWith("PRIVACY POLICY\n\nLine 0\n"));
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
}

TEST_F(DialogTest, MissingPolicyFileNamesTheOnlinePage) {
  test_support::Sandbox sandbox;
  views::show_privacy_policy(*host_, "en", utils::COLORS, sandbox.path() / "none.txt");
  auto* view = host_->findChild<QPlainTextEdit*>("privacy_text");
  ASSERT_NE(view, nullptr);
  const std::string url(views::privacy_page_url());
  EXPECT_EQ(view->toPlainText().toStdString(),
            "Privacy Policy file not found." + (url.empty() ? "" : "\nPlease visit: " + url));
}

}  // namespace
