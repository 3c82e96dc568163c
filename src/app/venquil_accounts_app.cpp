/*
 * Sets up the main window: it builds the services, gives them to the views, and puts the start-up
 * route on the navigator. Later routes pass from the navigator context through makeView() to
 * RouteViews. Theme signals from the application and the platform all end in applyThemeMode(),
 * which does nothing when the look is already right. A Google sign-in reports its waiting state to
 * showBrowserWait(), which opens or ends the one note held in `browserWait_`.
 */
#include "app/venquil_accounts_app.h"
#include "screens/palette/shortcut_sheet.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QShortcut>
#include <QStyleHints>
#include <QVariantAnimation>

#include "app/app_backend.h"
#include "app/native_file_dialogs.h"
#include "backend/google/google_sign_in.h"
#include "core/coro_rules.h"
#include "services/backup_service.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace venquil {
namespace {

// The window as it looked before a theme change, fading out over the new look.
class FadeOut : public QWidget {
 public:
  // Starts its own animation and removes itself at the end, so the creator keeps no pointer. As a
  // child of `over` it also goes if that widget is destroyed first.
  FadeOut(QWidget* over, QPixmap picture) : QWidget(over), picture_(std::move(picture)) {
    // Lets clicks reach the page underneath while the old picture is still fading.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    auto* animation = new QVariantAnimation(this);
    // The default easing is linear, so with 200 ms the old look is at opacity 0.5 after 100 ms.
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(kThemeFadeMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      opacity_ = value.toReal();
      update();
    });
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    show();
    animation->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
  qreal opacity_ = 1;
};

}  // namespace

// `backend` is not owned and must outlive the window. When it is null, the services for accounts,
// data and backups stay empty and the views work from `backendError`.
VenquilAccountsApp::VenquilAccountsApp(AppBackend* backend, QString backendError, QWidget* parent)
    : QMainWindow(parent), backend_(backend), backendError_(std::move(backendError)) {
  setWindowTitle(QStringLiteral("Venquil Accounts"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  resize(1200, 800);
  navigator_ = new ui::Navigator;
  setCentralWidget(navigator_);
  // The services go to the views from here, not from process-wide defaults.
  files_ = std::make_unique<NativeFileDialogs>(this);
  RouteServices services{.backendError = backendError_, .files = files_.get()};
  if (backend_ != nullptr) {
    services.auth.emplace(backend_->signIn(), backend_->google());
    services.store = &backend_->store();
    services.signIn = &backend_->signIn();
    // The members are declared in the order files, saver, backups, so they are destroyed in
    // reverse and none goes before the one built from it.
    saver_ = std::make_unique<FileSaver>(*files_);
    backups_ = std::make_unique<BackupService>(backend_->store(), *saver_);
    services.backups = backups_.get();
    services.drive = backend_->drive();
  }
  // Has to exist before the first route is opened below, since makeView() dereferences it.
  views_ = std::make_unique<RouteViews>(std::move(services));
  context_ = std::make_unique<NavigatorContext>(
      navigator_, [this](const Route& route, ScreenContext& context) { return makeView(route, context); });

  // The sheet of every key, from any page of the window.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Slash)}) {
    auto* help = new QShortcut(keys, this);
    connect(help, &QShortcut::activated, this, [this] { showShortcutSheet(this); });
  }

  // Sets the look before the first page is built, and without a fade because nothing has been
  // shown yet.
  applyThemeMode(false);
  connect(&ui::themeNotifier(), &ui::ThemeModeNotifier::modeChanged, this, [this] { applyThemeMode(true); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { applyThemeMode(true); });
#endif

  if (backend_ != nullptr) {
    for (backend::google::GoogleAccountSignIn* google : {backend_->google(), backend_->driveSignIn()}) {
      // Either sign-in may be absent, and then it has no waiting state to follow.
      if (google == nullptr) continue;
      connect(google, &backend::google::GoogleAccountSignIn::waitingChanged, this,
              [this, google](bool waiting) { showBrowserWait(google, waiting); });
    }
  }

  const Route home = routes::AppStartup{};
  coro::detach(context_->replaceAll(home));
}

void VenquilAccountsApp::showBrowserWait(backend::google::GoogleAccountSignIn* google, bool waiting) {
  if (!waiting) {
    if (browserWait_) {
      // Ends with accept() and not reject(), because `rejected` is wired to cancelling the
      // sign-in.
      browserWait_->accept();
      // Deletion waits for the event loop, since this can run while a signal of the dialog itself
      // is still being delivered.
      browserWait_->deleteLater();
    }
    return;
  }
  // A note that is already open stays; a second one is not stacked on it.
  if (browserWait_) return;
  // While the browser has the user's attention the window says so, and the
  // choice can be given up from here.
  auto* dialog = new ui::Dialog(this);
  dialog->setTitle(QStringLiteral("Waiting for Google"));
  auto* body = new ui::Label(QStringLiteral("Finish choosing your Google account in the browser window that "
                                            "opened. Venquil Accounts continues by itself when you are done."),
                             ui::text::mutedLine);
  body->setWordWrap(true);
  dialog->setContent(body);
  // Stops a stray click outside from giving up the sign-in.
  dialog->setDismissible(false);
  ui::Button* cancel = dialog->addAction(QStringLiteral("Cancel"));
  connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->reject(); });
  // Cancel and Esc both give the choice up.
  connect(dialog, &QDialog::rejected, google, [google] {
    // The wait may have ended before the dialog was rejected, and then there is nothing to cancel.
    if (google->isWaiting()) google->cancel();
  });
  browserWait_ = dialog;
  // open() returns at once, so the sign-in goes on in the normal event loop while the note is up.
  dialog->open();
}

// Defined here because the header only forward-declares types held by unique_ptr, and deleting
// them needs their full definitions.
VenquilAccountsApp::~VenquilAccountsApp() = default;

void VenquilAccountsApp::changeEvent(QEvent* event) {
  // The platform's look changed (Windows sends this when its app mode flips).
  if (event->type() == QEvent::ThemeChange && ui::themeNotifier().mode() == ui::ThemeMode::system) {
    applyThemeMode(true);
  }
  QMainWindow::changeEvent(event);
}

void VenquilAccountsApp::applyThemeMode(bool fade) {
  const ui::Brightness wanted = ui::brightnessFor(ui::themeNotifier().mode());
  ui::Theme& theme = ui::Theme::instance();
  // One change of the platform's look can arrive by several signals; after the first, the rest
  // stop here and start no second fade. The seed is compared too, so a theme with another seed is
  // replaced even at the same brightness.
  if (theme.brightness() == wanted && theme.seed() == QColor::fromRgb(ui::kDefaultSeed)) return;
  QWidget* content = centralWidget();
  // The picture must be taken before setData(), or it would already show the new look.
  if (fade && content != nullptr && content->isVisible()) new FadeOut(content, content->grab());
  theme.setData(ui::ThemeData::forBrightness(wanted));
}

QWidget* VenquilAccountsApp::makeView(const Route& route, ScreenContext& context) { return (*views_)(route, context); }

}  // namespace venquil
