// The main shell on screen: the navigation it picks by width, and the
// account menu's pages and log-out in the real window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "app/app_backend.h"
#include "app/app_startup.h"
#include "app/main_shell.h"
#include "app/route_views.h"
#include "app/venquil_accounts_app.h"
#include "core/picture.h"
#include "screens/auth/login_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/profile_settings_screen.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/window_driver.h"
#include "ui/menus.h"
#include "ui/navigator.h"
#include "ui/scaffold.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

// Each test gets its own fake sign-in and store from the base, so a selection or a staff member
// set in one does not reach the next.
class MainShellView : public ::testing::Test, public test::StoreOverFakes<> {};

using test::chooseInMenu;
using test::routedLogin;
using test::type;

// Gives an empty string when there is no page or the page has no title bar, so a missing page
// shows up as a failed comparison and not as a crash.
QString pageTitle(const MainShell& shell) {
  auto* bar = shell.page() != nullptr ? shell.page()->findChild<ui::TitleBar*>() : nullptr;
  return bar != nullptr ? bar->title() : QString();
}

TEST_F(MainShellView, EachAreaIsMadeFromItsRouteAfreshWhenChosen) {
  test::RecordingContext context;
  std::vector<std::size_t> asked;
  // Takes the place of the real views and notes the variant index of each route it is asked for.
  // The list it writes to is declared before the shell and so outlives it.
  const auto makeView = [&asked](const Route& route, ScreenContext&) -> QWidget* {
    asked.push_back(route.index());
    return new QWidget;
  };
  MainShell shell(context, AuthService(signIn, nullptr), store, makeView);
  // The expected numbers are taken from the Route variant itself, in the order of the shell's
  // areas, so adding or moving a route type does not break the test.
  const std::size_t areas[] = {Route(routes::InvoicesArea{}).index(), Route(routes::ClientsArea{}).index(),
                               Route(routes::ProductsArea{}).index(), Route(routes::LedgerArea{}).index(),
                               Route(routes::SettingsArea{}).index()};
  // The constructor has already made the first area, before anything is selected.
  ASSERT_EQ(asked, std::vector<std::size_t>{areas[0]});
  // The walk ends on 0, the area the shell began with. It has to be made again, not brought back,
  // which gives one view from the constructor plus five here: six in all.
  for (const int index : {3, 1, 4, 2, 0}) {
    shell.state()->select(index);
    EXPECT_EQ(asked.back(), areas[index]) << index;
  }
  EXPECT_EQ(asked.size(), 6U);
}

TEST_F(MainShellView, TheRailFromSixHundredPixelsTheBarBelowAndTheSelectionCrossesOver) {
  test::RecordingContext context;
  const AuthService auth(signIn, nullptr);
  const RouteViews views(RouteServices{.auth = auth, .store = &store, .signIn = &signIn});
  MainShell shell(context, auth, store, views);
  // One pixel below the switch to the rail; the resize to 600 further down is the first width that
  // uses it.
  shell.resize(599, 700);
  shell.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

  EXPECT_FALSE(shell.usesRail());
  EXPECT_TRUE(shell.bottomBar()->isVisible());
  EXPECT_FALSE(shell.rail()->isVisible());
  EXPECT_EQ(pageTitle(shell), QStringLiteral("Invoices Dashboard"));

  // Ledger, the fourth of five, in the bar.
  QTest::mouseClick(shell.bottomBar(), Qt::LeftButton, {}, QPoint(shell.bottomBar()->width() * 7 / 10, 40));
  // Seven tenths of the width is 3.5 fifths, the middle of the fourth of five equal entries, so
  // the click lands on index 3.
  EXPECT_EQ(shell.state()->selectedIndex(), 3);
  EXPECT_EQ(pageTitle(shell), QStringLiteral("Chart of Accounts"));
  // Held in a QPointer so the test can tell later whether the same page is still alive, after the
  // resize and again after another area replaces it.
  const QPointer<QWidget> ledgerPage = shell.page();

  shell.resize(600, 700);
  // The change of layout may come through the event loop, so it is waited for and not read
  // straight after resize().
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell.usesRail(); }, 2000));
  EXPECT_TRUE(shell.rail()->isVisible());
  EXPECT_FALSE(shell.bottomBar()->isVisible());
  EXPECT_EQ(shell.rail()->currentIndex(), 3);
  EXPECT_EQ(shell.page(), ledgerPage) << "a resize keeps the page";

  // Clients, the second, in the rail: a page of its own replaces Ledger's.
  QTest::mouseClick(shell.rail(), Qt::LeftButton, {}, QPoint(40, 24 + 72 + 36));
  // The click was at y 132: the first 24, one entry of 72, then half of the next. The bar is
  // hidden at this width but has to follow the rail's choice, or it would show the old area when
  // it comes back.
  EXPECT_EQ(pageTitle(shell), QStringLiteral("Client Directory"));
  EXPECT_EQ(shell.bottomBar()->currentIndex(), 1);
  // Deferred deletes are not handled by ordinary event processing at this loop level, so they are
  // delivered by name before the old page is expected to be gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ledgerPage.isNull());

  shell.resize(599, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.usesRail(); }, 2000));
  EXPECT_TRUE(shell.bottomBar()->isVisible());
  EXPECT_EQ(shell.bottomBar()->currentIndex(), 1);

  const QStringList titles = {QStringLiteral("Invoices Dashboard"), QStringLiteral("Client Directory"),
                              QStringLiteral("Product & Service Catalog"), QStringLiteral("Chart of Accounts"),
                              QStringLiteral("Settings")};
  for (int i = 0; i < titles.size(); ++i) {
    shell.state()->select(i);
    EXPECT_EQ(pageTitle(shell), titles.at(i));
  }
}

TEST_F(MainShellView, AccountMenuPagesChangeTheAvatarAtOnceAndLogOutBringsTheLoginBack) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  AppBackend& backend = app.backend;
  VenquilAccountsApp& window = app.window;
  ui::Navigator* nav = window.navigator();
  // Start-up picks its first page on its own time. Going on before the login is up would let that
  // late routing replace the pages opened below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return routedLogin(nav) != nullptr; }, 5000));
  test::await(
      backend.signIn().createUserWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret12")));
  MockDbService& store = backend.store();
  store.setCurrentStaff(Staff(Staff::Fields{.id = QStringLiteral("s1"),
                                            .companyId = QStringLiteral("c1"),
                                            .name = QStringLiteral("Ann Lee"),
                                            .role = QStringLiteral("owner")}));
  (void)window.context().replaceAll(routes::MainShell{});
  // The shell is on top as soon as the call returns; the task dropped above is not needed to see
  // it.
  auto* shell = qobject_cast<MainShell*>(nav->top());
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->avatar()->content().text, QStringLiteral("AL"));
  // An area other than the first, so that the check after the profile page can tell a kept
  // selection from a reset one.
  shell->state()->select(3);

  chooseInMenu(shell->avatar(), QStringLiteral("profile"));
  auto* profile = qobject_cast<ProfileSettingsScreen*>(nav->top());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->findChild<ui::TitleBar*>()->title(), QStringLiteral("My Profile"));
  // What the profile page would save.
  QImage picture(8, 8, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels, so it is filled before it is encoded.
  picture.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // The same person by id with a new name and picture, stored while the profile page still covers
  // the shell. The avatar goes from AL to BC once the page closes.
  store.setCurrentStaff(Staff(Staff::Fields{.id = QStringLiteral("s1"),
                                            .companyId = QStringLiteral("c1"),
                                            .name = QStringLiteral("Bea Cole"),
                                            .role = QStringLiteral("owner"),
                                            .profilePicturePath = embeddedPicture(bytes)}));
  QTest::mouseClick(profile->findChild<ui::TitleBar*>()->backButton(), Qt::LeftButton);
  // Both conditions are waited for together, because the shell can be on top a moment before it
  // has rebuilt its avatar.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == shell && shell->avatar()->content().text == u"BC"; }, 5000));
  EXPECT_FALSE(shell->avatar()->content().image.isNull()) << "the new picture shows at once";
  EXPECT_EQ(shell->state()->selectedIndex(), 3);
  EXPECT_EQ(pageTitle(*shell), QStringLiteral("Chart of Accounts"));

  chooseInMenu(shell->avatar(), QStringLiteral("company"));
  // No company is open here: the page says so, and Esc leaves it.
  auto* company = qobject_cast<CompanySettingsScreen*>(nav->top());
  ASSERT_NE(company, nullptr);
  // The staff record names company c1, but no such company was opened in the store, and the page
  // goes by the open company.
  EXPECT_FALSE(company->state()->hasCompany());
  QTest::keyClick(company, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == shell; }, 5000));

  chooseInMenu(shell->avatar(), QStringLiteral("logout"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return routedLogin(nav) != nullptr; }, 10000));
  // The login is the only page left, so going back cannot lead into the signed-out shell.
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_FALSE(backend.signIn().currentUser().has_value());
  EXPECT_FALSE(store.currentStaff().has_value());
}

}  // namespace
}  // namespace venquil
