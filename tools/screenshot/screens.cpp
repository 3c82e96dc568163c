#include "screens.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/main_shell.h"
#include "backend/embedded/embedded_backend.h"
#include "core/picture.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/gallery/gallery.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "widgets/profile_avatar_widget.h"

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

// A portrait stand-in: a warm gradient with a lighter circle for a face.
QString samplePortrait() {
  QImage image(96, 96, QImage::Format_ARGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, QColor(0xC0, 0x6A, 0x3B));
    fill.setColorAt(1, QColor(0x5B, 0x2E, 0x6E));
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xD4, 0xB8));
    p.drawEllipse(QRectF(30, 18, 36, 40));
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
  w.store.setCurrentStaff(Staff(Staff::Fields{
      .id = QStringLiteral("s1"),
      .companyId = QStringLiteral("c1"),
      .name = QStringLiteral("Corin Halvey"),
      .role = QStringLiteral("owner"),
      .profilePicturePath = withPicture ? std::optional<QString>(samplePortrait()) : std::nullopt,
  }));
  auto* shell = new MainShell(w.context, AuthService(w.engine.signIn(), nullptr), w.store);
  shell->state()->select(selected);
  return shell;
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
      {QStringLiteral("shell-wide"), QSize(1200, 800), [] { return makeShell(false, 0); }},
      {QStringLiteral("shell-narrow"), QSize(420, 800), [] { return makeShell(true, 2); }},
      {QStringLiteral("shell-menu"), QSize(1200, 800), [] { return makeShell(false, 3); },
       [](QWidget* content) { static_cast<MainShell*>(content)->avatar()->openMenu(); }},
  };
}

}  // namespace venquil::screenshot
