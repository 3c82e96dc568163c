#pragma once
// Long lists: a QListView whose delegate paints each row as a card (avatar,
// title, subtitle, a trailing amount, icon actions and a menu button). One
// row is one painted rectangle, not a widget, so 100,000 rows cost what the
// visible dozen cost.
#include <QListView>
#include <QStyledItemDelegate>

#include "core/text_search.h"
#include "ui/avatar.h"

namespace venquil::ui {

// Colours for texts and icons of a row, resolved from the theme at paint.
enum class RowTone { normal, primary, success, danger, info, warning };
QColor toneColor(RowTone tone);

// The data roles the delegate reads. Only the title is required.
namespace card_role {
enum : int {
  title = Qt::DisplayRole,
  subtitle = Qt::UserRole + 0x100,
  avatarText,    // QString: initials
  avatarIcon,    // int: an Icon
  avatarImage,   // QImage: scaled to cover the circle
  avatarTone,    // int: AvatarTone
  avatarColor,   // QColor: a fixed circle colour (its on-colour for text/icon)
  trailingText,  // QString: an amount at the end, bold
  trailingTone,  // int: RowTone of the trailing text
  actions,       // QVariantList of int Icon: icon buttons before the menu
  actionTones,   // QVariantList of int RowTone, parallel to actions
  actionTips,    // QStringList: tooltips, parallel to actions
  hasMenu,       // bool: a three-dot menu button at the end
  trailingNote,  // QString: a short muted line under the trailing text
  badgeText,     // QString: a small label in a pill before the trailing text
  badgeTone,     // int: RowTone of the badge
};
}  // namespace card_role

enum class AvatarTone { primaryContainer, secondaryContainer, tertiaryContainer };

// Whether a list's current row shows its focus ring: only once the keyboard
// brought the focus there or moved it (Tab, a shortcut, the arrows), never
// for a click or for the focus a page gives its list when it opens.
void trackFocusVisibility(QAbstractItemView* view);
bool showsFocus(const QWidget* view);
// Rings the current row whether the view has the focus or not, for a list
// driven from a field beside it (the command palette's).
void markCurrentRow(QAbstractItemView* view);

class CardListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kCardHeight = 72;
  static constexpr int kGap = 12;
  static constexpr int kMargin = 16;

  explicit CardListDelegate(QObject* parent = nullptr);

  // What a point of a row is over.
  struct Hit {
    enum class Kind { none, row, action, menu } kind = Kind::none;
    int action = -1;
  };
  Hit hitTest(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) const;
  // The rectangle of the menu button of a row, for placing its menu.
  QRect menuRect(const QRect& itemRect) const;
  // Marks what `query` finds in each row's title and subtitle (a filtered
  // list); an empty query marks nothing.
  void setHighlight(search::Query query) { highlight_ = std::move(query); }
  const search::Query& highlight() const { return highlight_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QRectF cardRect(const QRect& itemRect) const;
  QList<QRect> actionRects(const QRect& itemRect, const QModelIndex& index) const;
  void paintMarks(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style) const;

  search::Query highlight_;
};

class CardListView : public QListView {
  Q_OBJECT

 public:
  explicit CardListView(QWidget* parent = nullptr);
  CardListDelegate* cardDelegate() const { return delegate_; }

 Q_SIGNALS:
  // A click on the row (not on a button), or Enter on it.
  void rowActivated(const QModelIndex& index);
  void actionClicked(const QModelIndex& index, int action);
  // The menu button of a row, or the context-menu key on the current row;
  // globalPos is where its menu should open.
  void menuRequested(const QModelIndex& index, const QPoint& globalPos);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  CardListDelegate* delegate_;
};

}  // namespace venquil::ui
