/*
 * Builds the sample widgets that the screenshot tool draws and lists them with their picture names
 * and sizes. Two stores made on first use feed them: one in which this code creates no companies,
 * and one filled with two companies and three profiles. screens() returns entries whose functions
 * run later, so making the list opens neither store. Pictures that share a store also share its
 * current user and member, so a builder that depends on these sets them itself. Dialogs are opened
 * once their screen is shown, from a zero timer or from the entry's own after-shown step.
 */
#include "screens.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app/main_shell.h"
#include "app/route_views.h"
#include "backend/embedded/embedded_backend.h"
#include "core/picture.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/dialogs.h"
#include "ui/gallery/gallery.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/text_field.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil::screenshot {
namespace {

// A short notice at the bottom of an empty window.
class NoticeDemo : public QWidget {
 public:
  explicit NoticeDemo(ui::Notice notice) : notice_(std::move(notice)) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The zero timer lets the show event finish first, so the notice is posted from the event loop
    // over a window already shown. With `this` as the timer's context, nothing runs if the widget
    // is gone by then.
    QTimer::singleShot(0, this, [this] { ui::Notices::of(this)->show(notice_); });
  }

 private:
  ui::Notice notice_;
};

// A store over an empty engine in a folder of its own, made on first use.
struct Workspace {
  // The order of these members matters: the engine's path comes from the folder, the cloud takes
  // the engine's documents and the store takes the cloud. Destruction runs backwards, so the
  // folder is removed after the engine that keeps its file there.
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("shots.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
};

// One object for the whole run. What a picture sets here, such as the member chosen in
// makeShell(), is still set for the next picture that uses it.
Workspace& workspace() {
  static Workspace w;
  return w;
}

const QString kOwner = QStringLiteral("corin@harbour.example");

// The guest's workspace with two companies, the first with three profiles.
Workspace& filledWorkspace() {
  // Kept apart from workspace(), with its own folder and engine, so that the companies made here
  // do not turn up in the picture of an empty list.
  static Workspace w;
  static bool filled = false;
  if (!filled) {
    filled = true;
    const QString guest = kGuestEmail.toString();
    // The guest is made the current user before anything is created, and the same address goes in
    // as the companies' owner. staffLogin() later finds the companies by that address.
    w.store.setCurrentUserEmail(guest);
    // waitFor() runs an event loop until the task is done, so the company's id is known before the
    // profiles below refer to it.
    const Company harbour = QCoro::waitFor(w.store.createCompany(QStringLiteral("Harbour Supplies"), guest));
    (void)QCoro::waitFor(w.store.createCompany(QStringLiteral("Quill & Ledger Studio"), guest));
    const std::pair<const char*, const char*> people[] = {
        {"Corin Halvey", "owner"}, {"Mara Stenlund", "Admin"}, {"Tobias Reyne", "manager"}};
    // Raised before use, so the three profiles get the ids shot1, shot2 and shot3.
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
  // Adding the content to the layout makes it a child of this widget, which then owns it. A
  // pointer to the content captured in `then` therefore stays good as long as the timer below can
  // fire.
  AfterShown(QWidget* content, std::function<void()> then) : then_(std::move(then)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The exchange leaves then_ empty, so a second show event does not open a second dialog.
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
  // Step -1 goes over the filled list and stops at the authorization with two digits typed. Steps
  // 0 to 2 go over the empty list.
  CompanySelectionScreen* screen = step < 0 ? companyList() : noCompanies();
  return new AfterShown(screen, [screen, step] {
    CreateCompanyState* dialog = screen->state()->_createCompany();
    if (step < 0) {
      dialog->authorizationPin()->setText(QStringLiteral("12"));
      return;
    }
    // The blocks add up rather than exclude each other: step 0 leaves the dialog as it opens, step
    // 1 enters the company name and moves on once, and step 2 does that and then enters the full
    // name, moves on again and types a PIN that is not submitted.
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

// The guest's demo suggests sample PINs; `signedIn` shows the dialog as a
// real company's, which does not.
QWidget* staffLogin(bool withDialog, bool signedIn = false) {
  Workspace& w = filledWorkspace();
  // value(0) gives a default company rather than failing if the list is empty. The same call picks
  // the first profile below.
  const Company company = w.store.getCompaniesForUser(kGuestEmail.toString()).value(0);
  auto* screen = new StaffLoginScreen(w.context, w.store, company);
  if (!withDialog) return screen;
  return new AfterShown(screen, [screen, signedIn, &w] {
    // The other address is current only while the dialog is being opened. It is put back at once
    // because the store is shared, and later pictures from it are meant to be the guest's.
    const std::optional<QString> was = w.store.currentUserEmail();
    if (signedIn) w.store.setCurrentUserEmail(QStringLiteral("corin@harbour.example"));
    StaffPinState* dialog = screen->state()->_showPinDialog(screen->state()->staff().value(0));
    w.store.setCurrentUserEmail(was);
    dialog->pin()->setText(QStringLiteral("12"));
  });
}

// A portrait stand-in: a warm gradient with a lighter circle for a face.
QString samplePortrait() {
  QImage image(96, 96, QImage::Format_ARGB32);
  {
    // The inner block ends the painter before the image is encoded below.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, QColor(0xC0, 0x6A, 0x3B));
    fill.setColorAt(1, QColor(0x5B, 0x2E, 0x6E));
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xD4, 0xB8));
    p.drawEllipse(QRectF(30, 18, 36, 40));
    // The shoulders: this ellipse runs from y 64 to 124 and is cut off by the picture's edge at
    // 96. Both ellipses are centred on x 48, the middle of the picture (30 + 18 and 14 + 34).
    p.drawEllipse(QRectF(14, 64, 68, 60));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return embeddedPicture(bytes);
}

// The shell of a logged-in owner, with a picture or with initials.
QWidget* makeShell(bool withPicture, int selected) {
  Workspace& w = workspace();
  // Replaces the member left by an earlier shell picture, so the choice between portrait and
  // initials depends on this call alone.
  w.store.setCurrentStaff(Staff(Staff::Fields{
      .id = QStringLiteral("s1"),
      .companyId = QStringLiteral("c1"),
      .name = QStringLiteral("Corin Halvey"),
      .role = QStringLiteral("owner"),
      .profilePicturePath = withPicture ? std::optional<QString>(samplePortrait()) : std::nullopt,
  }));
  const AuthService auth(w.engine.signIn(), nullptr);
  // The store and the sign-in are passed by address. Both belong to the static workspace, so they
  // stay valid after this function returns.
  const RouteViews views(RouteServices{.auth = auth, .store = &w.store, .signIn = &w.engine.signIn()});
  auto* shell = new MainShell(w.context, auth, w.store, views);
  shell->state()->select(selected);
  return shell;
}

}  // namespace

void showRouteDialog(QWidget* over, const Route& route, ScreenContext& context) {
  // The route has to build a QDialog, since the result is used below as one.
  auto* dialog = qobject_cast<QDialog*>(RouteViews(RouteServices{})(route, context));
  if (auto* kit = qobject_cast<ui::Dialog*>(dialog)) {
    kit->setOverlayHost(over->window());
  } else {
    // setParent() with a parent alone would clear the window flags and turn the dialog into a
    // plain child widget. Passing its own flags back keeps it a dialog.
    dialog->setParent(over->window(), dialog->windowFlags());
  }
  // open() returns at once, where exec() would hold the caller in a loop until the dialog is
  // closed.
  dialog->open();
}

QList<Screen> screens() {
  QList<Screen> all{
      {QStringLiteral("gallery"), QSize(1280, 0), [] { return ui::gallery::makeGalleryPage(); }},
      {QStringLiteral("notice"), QSize(720, 240),
       [] {
         return new NoticeDemo({.message = QStringLiteral("Could not create the company: the data file is "
                                                          "read-only. Your entries are kept."),
                                .style = ui::NoticeStyle::error,
                                .action = ui::NoticeAction{.label = QStringLiteral("Details"), .color = Qt::white}});
       }},
      {QStringLiteral("notice-success"), QSize(720, 240),
       [] {
         return new NoticeDemo(
             {.message = QString::fromUtf8("\u2705 \"Harbour Supplies\" created! You can now log in."),
              .style = ui::NoticeStyle::success});
       }},
      {QStringLiteral("login"), QSize(900, 860),
       [] {
         Workspace& w = workspace();
         return new LoginScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store);
       }},
      // The window's size at start: the form is taller, so its scroll bar shows.
      {QStringLiteral("login-window"), QSize(1200, 800),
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
      {QStringLiteral("signup-error"), QSize(900, 860),
       [] {
         Workspace& w = workspace();
         auto* screen = new SignupScreen(w.context, AuthService(w.engine.signIn(), nullptr), w.store);
         screen->state()->email()->setText(QStringLiteral("corin@harbour.example"));
         // Five characters, one short of the six that the notice below asks for. The form is not
         // submitted: the notice is built from a made-up failure, so the picture needs no answer
         // from a sign-in service.
         screen->state()->password()->setText(QStringLiteral("12345"));
         screen->state()->confirmPassword()->setText(QStringLiteral("12345"));
         return screen;
       },
       [](QWidget* content) {
         ui::Notices::of(content)->show(
             {.message = SignupScreenState::registrationFailure(
                  {.code = QStringLiteral("weak-password"),
                   .text = QStringLiteral("The password must have at least 6 characters.")})});
       }},
      {QStringLiteral("company-list"), QSize(900, 700), [] { return companyList(); }},
      {QStringLiteral("company-empty"), QSize(900, 700), [] { return noCompanies(); }},
      {QStringLiteral("company-no-matches"), QSize(900, 700), [] { return companyList(); },
       [](QWidget* content) {
         // findChild() looks among the descendants and does not return `content` itself.
         // companyList() gives the bare screen, which the cast in the second branch handles.
         if (auto* screen = content->findChild<CompanySelectionScreen*>()) {
           screen->filterField()->setText(QStringLiteral("zebra"));
         } else if (auto* direct = qobject_cast<CompanySelectionScreen*>(content)) {
           direct->filterField()->setText(QStringLiteral("zebra"));
         }
       }},
      {QStringLiteral("create-authorize"), QSize(900, 700), [] { return createStep(-1); }},
      {QStringLiteral("create-company"), QSize(900, 700), [] { return createStep(0); }},
      {QStringLiteral("create-profile"), QSize(900, 700), [] { return createStep(1); }},
      {QStringLiteral("create-pin"), QSize(900, 700), [] { return createStep(2); }},
      {QStringLiteral("staff-login"), QSize(900, 700), [] { return staffLogin(false); }},
      {QStringLiteral("staff-pin"), QSize(900, 700), [] { return staffLogin(true); }},
      {QStringLiteral("staff-pin-company"), QSize(900, 700), [] { return staffLogin(true, true); }},
      {QStringLiteral("shell-wide"), QSize(1200, 800), [] { return makeShell(false, 0); }},
      {QStringLiteral("shell-narrow"), QSize(420, 800), [] { return makeShell(true, 2); }},
      {QStringLiteral("shell-menu"), QSize(1200, 800), [] { return makeShell(false, 3); },
       [](QWidget* content) { static_cast<MainShell*>(content)->avatar()->openMenu(); }},
  };
  all << ledgerScreens();
  all << invoiceScreens();
  all << teamScreens();
  all << settingsScreens();
  return all;
}

}  // namespace venquil::screenshot
