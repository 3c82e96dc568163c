// Steps the window journeys share: a new company opened by its owner, the
// shell's areas, the row menus, the editors and the notices.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include "app/main_shell.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/kit/record_views.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/text_field.h"

namespace venquil::test {

// Signs up, creates a company with its owner's profile and logs in with the PIN.
inline void openNewCompany(test::AppRun& app) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
  test::routedLogin(app.nav())->signupButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
  SignupScreen* signup = shown<SignupScreen>(app.nav());
  type(signup->emailField(), QStringLiteral("owner@example.com"));
  type(signup->passwordField(), QStringLiteral("secret12"));
  type(signup->confirmField(), QStringLiteral("secret12"));
  QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
  companies->newCompanyButton()->click();
  CreateCompanyDialog* dialog = companies->createDialog();
  ASSERT_NE(dialog, nullptr);
  type(dialog->companyNameField(), QStringLiteral("Harbour Supplies"));
  QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
  type(dialog->fullNameField(), QStringLiteral("Corin Halvey"));
  QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Return);
  type(dialog->pinField(), QStringLiteral("2468"));
  type(dialog->confirmPinField(), QStringLiteral("2468"));
  dialog->mainButton()->click();
  // The company shows as soon as it is made; its first profile is made
  // while the dialog is still open.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return companies->createDialog() == nullptr && companies->companyModel().rowCount() == 1; }, 10000));
  ui::CardListView* list = companies->companyList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(companies->companyModel().index(0)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  ui::CardListView* profiles = staff->staffList();
  QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                    profiles->visualRect(staff->staffModel().index(0)).center());
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), QStringLiteral("2468"));
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

// The shell's page for the area, once it shows.
template <typename Page>
Page* openArea(test::AppRun& app, int area) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (shell == nullptr) return nullptr;
  shell->state()->select(area);
  QCoreApplication::processEvents();
  return qobject_cast<Page*>(shell->page());
}

// Notices wait their turn behind the one shown; the journey wants to read
// the one its next step gives at once.
inline void clearNotices(test::AppRun& app) { ui::Notices::of(app.nav())->clear(); }

inline QString notice(test::AppRun& app) {
  const ui::Notice* current = ui::Notices::of(app.nav())->current();
  return current != nullptr ? current->message : QString();
}

// Picks `path` in the file dialog the window opened, open or save alike;
// fails the step when none shows within five seconds.
inline void answerFileDialog(const QString& path) {
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          auto* candidate = qobject_cast<QFileDialog*>(widget);
          if (candidate != nullptr && candidate->isVisible()) dialog = candidate;
        }
        return dialog != nullptr;
      },
      5000))
      << "no file dialog for " << path.toStdString();
  dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();
}

// Chooses the row menu's entry with `text` for `row`.
inline void chooseInRowMenu(RecordListPage* page, int row, const QString& text) {
  page->openRowMenu(row);
  const auto& entries = page->rowMenu()->entries();
  for (int i = 0; i < entries.size(); ++i) {
    if (entries.at(i).text == text) {
      page->rowMenu()->choose(i);
      return;
    }
  }
  ADD_FAILURE() << "no row menu entry " << text.toStdString();
}

// Fills the editor on top field by field, as typed (replacing what is there), and saves.
template <typename Editor>
void fillAndSave(test::AppRun& app, const QStringList& texts) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<Editor>(app.nav()) != nullptr; }, 5000));
  Editor* editor = shown<Editor>(app.nav());
  clearNotices(app);
  for (int i = 0; i < texts.size(); ++i) {
    if (texts[i].isNull()) continue;
    editor->fields()[i]->setText(QString());
    type(editor->fields()[i], texts[i]);
  }
  editor->saveButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

}  // namespace venquil::test
