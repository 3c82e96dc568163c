#include "screens.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "backend/embedded/embedded_backend.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/gallery/gallery.h"
#include "ui/notices.h"

namespace venquil::screenshot {
namespace {

// A short notice with an action at the bottom of an empty window.
class NoticeDemo : public QWidget {
 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] {
      ui::Notices::of(this)->show({.message = QStringLiteral("Could not create the company: the data file is "
                                                             "read-only. Your entries are kept."),
                                   .style = ui::NoticeStyle::error,
                                   .action = ui::NoticeAction{.label = QStringLiteral("Details"), .color = Qt::white}});
    });
  }
};

// Screens are only looked at here: nothing they ask for goes anywhere.
class StillContext : public ScreenContext {
 public:
  using ScreenContext::showNotice;
  void showNotice(ui::Notice) override {}
  QCoro::Task<QVariant> push(Route) override { return nothing(); }
  void pop(QVariant) override {}
  QCoro::Task<QVariant> pushReplacement(Route) override { return nothing(); }
  QCoro::Task<QVariant> replaceAll(Route) override { return nothing(); }
  QCoro::Task<QVariant> showDialog(Route) override { return nothing(); }

 private:
  static QCoro::Task<QVariant> nothing() { co_return QVariant(); }
};

// A store over an empty engine in a folder of its own, made on first use.
struct Workspace {
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("shots.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

const QString kOwner = QStringLiteral("corin@harbour.example");

// The guest's workspace with two companies, the first with three profiles.
Workspace& filledWorkspace() {
  static Workspace w;
  static bool filled = false;
  if (!filled) {
    filled = true;
    const QString guest = kGuestEmail.toString();
    w.store.setCurrentUserEmail(guest);
    const Company harbour = QCoro::waitFor(w.store.createCompany(QStringLiteral("Harbour Supplies"), guest));
    (void)QCoro::waitFor(w.store.createCompany(QStringLiteral("Quill & Ledger Studio"), guest));
    const std::pair<const char*, const char*> people[] = {
        {"Corin Halvey", "owner"}, {"Mara Stenlund", "Admin"}, {"Tobias Reyne", "manager"}};
    int n = 0;
    for (const auto& [name, role] : people) {
      (void)QCoro::waitFor(w.store.addStaff(Staff({.id = QStringLiteral("shot%1").arg(++n),
                                                   .companyId = harbour.id(),
                                                   .name = QString::fromUtf8(name),
                                                   .role = QString::fromUtf8(role),
                                                   .pin = QStringLiteral("1234")})));
    }
  }
  return w;
}

// Runs `then` once the widget is on screen, for dialogs over it.
class AfterShown : public QWidget {
 public:
  AfterShown(QWidget* content, std::function<void()> then) : then_(std::move(then)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (then_) QTimer::singleShot(0, this, std::exchange(then_, {}));
  }

 private:
  std::function<void()> then_;
};

CompanySelectionScreen* companyList() {
  Workspace& w = filledWorkspace();
  return new CompanySelectionScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store, guestDisplayEmail());
}

CompanySelectionScreen* noCompanies() {
  Workspace& w = workspace();
  return new CompanySelectionScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store, kOwner);
}

// The create-company dialog over a screen, moved to `step` with sample entries.
QWidget* createStep(int step) {
  CompanySelectionScreen* screen = step < 0 ? companyList() : noCompanies();
  return new AfterShown(screen, [screen, step] {
    CreateCompanyState* dialog = screen->state()->_createCompany();
    if (step < 0) {
      dialog->authorizationPin()->setText(QStringLiteral("12"));
      return;
    }
    if (step >= 1) {
      dialog->companyName()->setText(QStringLiteral("Harbour Supplies"));
      (void)dialog->next();
    }
    if (step >= 2) {
      dialog->fullName()->setText(QStringLiteral("Corin Halvey"));
      (void)dialog->next();
      dialog->pin()->setText(QStringLiteral("2468"));
    }
  });
}

QWidget* staffLogin(bool withDialog) {
  Workspace& w = filledWorkspace();
  const Company company = w.store.getCompaniesForUser(kGuestEmail.toString()).value(0);
  auto* screen = new StaffLoginScreen(w.context, w.store, company);
  if (!withDialog) return screen;
  return new AfterShown(screen, [screen] {
    StaffPinState* dialog = screen->state()->_showPinDialog(screen->state()->staff().value(0));
    dialog->pin()->setText(QStringLiteral("12"));
  });
}

}  // namespace

QList<Screen> screens() {
  return {
      {QStringLiteral("gallery"), QSize(1280, 0), [] { return ui::gallery::makeGalleryPage(); }},
      {QStringLiteral("notice"), QSize(720, 240), [] { return new NoticeDemo; }},
      {QStringLiteral("login"), QSize(900, 860),
       [] {
         Workspace& w = workspace();
         return new LoginScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store);
       }},
      {QStringLiteral("signup"), QSize(900, 860),
       [] {
         Workspace& w = workspace();
         auto* screen = new SignupScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store);
         screen->state()->email()->setText(QStringLiteral("corin@harbour.example"));
         screen->state()->password()->setText(QStringLiteral("secret12"));
         return screen;
       }},
      {QStringLiteral("company-list"), QSize(900, 700), [] { return companyList(); }},
      {QStringLiteral("company-empty"), QSize(900, 700), [] { return noCompanies(); }},
      {QStringLiteral("create-authorize"), QSize(900, 700), [] { return createStep(-1); }},
      {QStringLiteral("create-company"), QSize(900, 700), [] { return createStep(0); }},
      {QStringLiteral("create-profile"), QSize(900, 700), [] { return createStep(1); }},
      {QStringLiteral("create-pin"), QSize(900, 700), [] { return createStep(2); }},
      {QStringLiteral("staff-login"), QSize(900, 700), [] { return staffLogin(false); }},
      {QStringLiteral("staff-pin"), QSize(900, 700), [] { return staffLogin(true); }},
  };
}

}  // namespace venquil::screenshot
