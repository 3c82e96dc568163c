#include "screens.h"

#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "backend/embedded/embedded_backend.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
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
  };
}

}  // namespace venquil::screenshot
