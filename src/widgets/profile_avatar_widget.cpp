#include "widgets/profile_avatar_widget.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "core/picture.h"
#include "models/staff.h"
#include "services/mock_db_service.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

constexpr int kRadius = 16;
// Room either side of the circle, which is also where a click still counts.
constexpr int kSideSpace = 12;
constexpr int kHeight = 40;
// Sharp at 32 logical pixels up to four device pixels per logical one; a
// larger photo would be scaled down again at every paint.
constexpr int kPictureSide = 4 * 2 * kRadius;

// The first user-perceived character: an accented letter written with a
// combining mark, or a character outside the basic plane, stays whole.
QString firstCharacter(const QString& word) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = graphemes.toNextBoundary();
  return word.left(end > 0 ? end : 1);
}

}  // namespace

QString profileInitials(const std::optional<Staff>& staff) {
  if (!staff) return QStringLiteral("?");
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = staff->name().split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("?");
  QString initials;
  for (qsizetype i = 0; i < qMin<qsizetype>(2, words.size()); ++i)
    initials += firstCharacter(words.at(i));
  return initials.toUpper();
}

QImage decodePicture(const QString& form, int side) {
  const std::optional<QByteArray> bytes = pictureBytes(form);
  if (!bytes) return {};
  QBuffer buffer;
  buffer.setData(*bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  // Photos from a camera are often stored on their side with a note to turn them.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.width() > side && image.height() > side) {
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  return image;
}

namespace {

// The last picture decoded. The shell builds its avatar again at every change
// of area; the same picture is then not read and decoded again. A file is
// read again when its size or time of change differs.
struct LastPicture {
  QString form;
  QDateTime modified;
  qint64 size = -1;
  QImage image;
};

}  // namespace

QImage profilePicture(const std::optional<Staff>& staff) {
  if (!staff || !staff->profilePicturePath()) return {};
  const QString& form = *staff->profilePicturePath();
  QDateTime modified;
  qint64 size = -1;
  if (pictureForm(form) == PictureForm::File) {
    const QFileInfo file(form);
    modified = file.lastModified();
    size = file.size();
  }
  // Widgets live on the one user-interface thread.
  static LastPicture last;
  if (!form.isEmpty() && last.form == form && last.modified == modified && last.size == size) return last.image;
  last = LastPicture{form, modified, size, decodePicture(form, kPictureSide)};
  return last.image;
}

ProfileAvatarWidget::ProfileAvatarWidget(Callback onLogout, Callback onProfile, Callback onCompanySettings,
                                         MockDbService& store, QWidget* parent)
    : ui::KitButton(parent),
      onLogout_(std::move(onLogout)),
      onProfile_(std::move(onProfile)),
      onCompanySettings_(std::move(onCompanySettings)),
      store_(store),
      menu_(new ui::PopupMenu(this)) {
  setToolTip(QStringLiteral("Account"));
  setAccessibleName(QStringLiteral("Account"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const std::optional<Staff>& staff = store_.currentStaff();
  content_.text = profileInitials(staff);
  content_.image = profilePicture(staff);
  connect(this, &QAbstractButton::clicked, this, &ProfileAvatarWidget::openMenu);
  connect(menu_, &ui::PopupMenu::triggered, this, &ProfileAvatarWidget::onChosen);
}

QSize ProfileAvatarWidget::sizeHint() const { return {2 * kSideSpace + 2 * kRadius, kHeight}; }

void ProfileAvatarWidget::fillMenu() {
  const std::optional<Staff>& staff = store_.currentStaff();
  menu_->clear();
  menu_->addHeader(staff ? staff->name() : QStringLiteral("Unknown"), staff ? staff->role().toUpper() : QString());
  menu_->addDivider();
  menu_->addItem(QStringLiteral("My Profile"), QStringLiteral("profile"), ui::Icon::person);
  if (store_.isAdmin()) {
    menu_->addItem(QStringLiteral("Company Settings"), QStringLiteral("company"), ui::Icon::business);
  }
  menu_->addItem(QStringLiteral("Help & Support"), QStringLiteral("help"), ui::Icon::help);
  menu_->addDivider();
  menu_->addItem(QStringLiteral("Log Out"), QStringLiteral("logout"), ui::Icon::logout, true);
}

void ProfileAvatarWidget::openMenu() {
  fillMenu();
  menu_->popupBelow(this, true);
}

void ProfileAvatarWidget::onChosen(const QString& value) {
  if (value == u"profile") {
    if (onProfile_) onProfile_();
  } else if (value == u"company") {
    if (onCompanySettings_) onCompanySettings_();
  } else if (value == u"help") {
    showHelp();
  } else if (value == u"logout") {
    if (onLogout_) onLogout_();
  }
}

ui::Dialog* ProfileAvatarWidget::helpDialog() const { return qobject_cast<ui::Dialog*>(help_.data()); }

void ProfileAvatarWidget::showHelp() {
  if (help_) return;
  const QString text =
      QStringLiteral("For help, please contact %1 or visit our documentation.").arg(kSupportEmail.toString());
  ui::Dialog* dialog = ui::Dialog::message(window(), QStringLiteral("Help & Support"), text, QStringLiteral("Close"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  help_ = dialog;
  dialog->open();
}

void ProfileAvatarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const QRectF circle(centre.x() - kRadius, centre.y() - kRadius, 2 * kRadius, 2 * kRadius);
  const ui::ColorScheme& c = ui::colors();
  ui::paintAvatar(p, circle, content_, c.primaryContainer, ui::text::avatarInitials.color(c),
                  ui::text::avatarInitials.textStyle());
  // Hover, press and keyboard focus show on a ring a little wider than the picture.
  const QRectF area = circle.adjusted(-4, -4, 4, 4);
  if (const qreal layer = interaction().layerOpacity(); layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(c.onSurface, layer));
    p.drawEllipse(area);
  }
  if (focusVisible() && hasFocus()) ui::paintFocusRing(p, area, area.width() / 2);
}

}  // namespace venquil
