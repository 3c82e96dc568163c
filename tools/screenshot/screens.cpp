#include "screens.h"

#include <QTimer>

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

}  // namespace

QList<Screen> screens() {
  return {
      {QStringLiteral("gallery"), QSize(1280, 0), [] { return ui::gallery::makeGalleryPage(); }},
      {QStringLiteral("notice"), QSize(720, 240), [] { return new NoticeDemo; }},
  };
}

}  // namespace venquil::screenshot
