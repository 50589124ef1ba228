// The Qt forms of the two dialogs pass clicks to their models.
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "auto_booster_service/qt_dialogs.h"
#include "qt_test_app.h"

namespace auto_booster {
namespace {

QCheckBox* box(QWidget* window, const QString& text) {
  for (auto* found : window->findChildren<QCheckBox*>()) {
    if (found->text() == text) return found;
  }
  return nullptr;
}

QList<QCheckBox*> boxes(QWidget* window, const QString& text) {
  QList<QCheckBox*> all;
  for (auto* found : window->findChildren<QCheckBox*>()) {
    if (found->text() == text) all.append(found);
  }
  return all;
}

// A tick box takes clicks on its box and its label, at its left.
void click(QCheckBox* target) {
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
}

QPushButton* button(QWidget* window, const char* name, int index = 0) {
  const auto found = window->findChildren<QPushButton*>(name);
  return index < found.size() ? found[index] : nullptr;
}

class QtDialogsTest : public test_support::QtTest {};

TEST_F(QtDialogsTest, TheConfirmationFormSharesTheTicksOfANameAndConfirms) {
  ProcessConfirmationDialog dialog({{"chrome.exe", 10, std::nullopt, 310},
                                    {"chrome.exe", 11, std::nullopt, 95},
                                    {"blender.exe", 12, std::nullopt, 80}},
                                   "arena.exe");
  QPointer<QDialog> window = make_confirmation_window(dialog);
  window->show();
  QCheckBox* first = box(window, "chrome.exe - 310 MB");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isChecked());

  click(first);
  EXPECT_FALSE(dialog.kill("chrome.exe"));
  EXPECT_FALSE(box(window, "chrome.exe - 95 MB")->isChecked());
  QTest::mouseClick(button(window, "whitelist", 2), Qt::LeftButton);
  EXPECT_TRUE(dialog.whitelisted("blender.exe"));
  EXPECT_FALSE(box(window, "blender.exe - 80 MB")->isChecked());
  // The keyboard reaches the remember tick.
  QCheckBox* remember = box(window, "Remember my choices for these processes");
  remember->setFocus();
  QTest::keyClick(remember, Qt::Key_Space);
  EXPECT_FALSE(dialog.remember());

  QTest::mouseClick(button(window, "confirm"), Qt::LeftButton);
  EXPECT_EQ(dialog._on_confirm(), (ConfirmationAnswer{{}, {"blender.exe"}, false}));
  if (window) delete window;
}

TEST_F(QtDialogsTest, TheWhitelistFormSharesATickAcrossTabsAndSaves) {
  WhitelistDialog dialog({{"chrome.exe", "Google Chrome", "🌐", "Browser", 310, false}},
                         {{"chrome.exe", 310, false}, {"blender.exe", 400, false}}, {});
  bool saved = false;
  QPointer<QDialog> window = make_whitelist_window(dialog, [&] { saved = true; });
  window->show();
  ASSERT_EQ(boxes(window, "chrome.exe").size(), 1);
  click(boxes(window, "chrome.exe")[0]);
  EXPECT_TRUE(dialog.ticked("chrome.exe"));
  EXPECT_TRUE(box(window, "🌐  Google Chrome")->isChecked());

  QTest::mouseClick(button(window, "confirm"), Qt::LeftButton);
  EXPECT_TRUE(saved);
  EXPECT_EQ(dialog.edits().front(), (WhitelistEdit{WhitelistEdit::Kind::add, "chrome.exe"}));
  if (window) delete window;
}

}  // namespace
}  // namespace auto_booster
