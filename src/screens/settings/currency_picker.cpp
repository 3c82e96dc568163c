/*
 * Shows a searchable list of currencies in a sheet and hands the chosen one to whoever listens to
 * picked. A change of the search text rebuilds both shown_ and the list widget from all_, so a row
 * number in the widget is also an index into shown_; pickRow relies on this to turn a click or
 * Enter into a currency. The strings a row paints travel in the item's user role, from applyFilter
 * to the delegate. Keyboard focus stays in the search field, and the event filter moves the list's
 * selection from there.
 */
#include "screens/settings/currency_picker.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ui/label.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

constexpr int kRowHeight = 40;
// Column offsets inside a row, counted from its 12-pixel margin: the sign starts at 12 + 56 = 68
// and the name at 68 + 64 = 132.
constexpr int kCodeWidth = 56;
constexpr int kSymbolWidth = 64;

// A row: the code in bold, the sign, the name; the current row on the
// secondary container, as the kit's lists show a choice.
class CurrencyRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The height is the same for every row, which the list's setUniformItemSizes(true) depends on.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ui::ColorScheme& scheme = ui::colors();
    const QStringList parts = index.data(Qt::UserRole).toStringList();
    // applyFilter stores exactly three strings; an item without them is left unpainted instead of
    // being indexed past its end.
    if (parts.size() != 3) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool current = option.state & QStyle::State_Selected;
    const QColor ink = current ? scheme.onSecondaryContainer : scheme.onSurface;
    if (current) {
      p->setPen(Qt::NoPen);
      p->setBrush(scheme.secondaryContainer);
      // Two pixels off the top and bottom leave a 36-pixel shape in a 40-pixel row.
      p->drawRoundedRect(QRectF(option.rect).adjusted(0, 2, 0, -2), 8, 8);
    }
    QRect text = option.rect.adjusted(12, 0, -12, 0);
    QFont font = ui::fontFor(ui::text::cardTitle.textStyle());
    p->setFont(font);
    p->setPen(ink);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, parts[0]);
    font.setBold(false);
    p->setFont(font);
    p->setPen(current ? ink : scheme.primary);
    // The sign is cut at 64 - 8 = 56 pixels, so a long one ends 8 pixels before the name column.
    p->drawText(text.adjusted(kCodeWidth, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(parts[1], Qt::ElideRight, kSymbolWidth - 8));
    p->setFont(ui::fontFor(ui::text::mutedLine.textStyle()));
    p->setPen(current ? ink : scheme.onSurfaceVariant);
    // The name gets the rest of the row: at a width of 400 that is 400 - 24 - 120 = 256 pixels,
    // and longer names are elided.
    const QRect name = text.adjusted(kCodeWidth + kSymbolWidth, 0, 0, 0);
    p->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(parts[2], Qt::ElideRight, name.width()));
    p->restore();
  }
};

}  // namespace

CurrencyPickerSheet::CurrencyPickerSheet(const QString& current, QWidget* parent, QList<Currency> currencies)
    : ui::BottomSheet(parent), all_(std::move(currencies)) {
  setTitle(QStringLiteral("Choose Currency"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  search_ = new ui::TextField(QStringLiteral("Search"));
  search_->setHint(QStringLiteral("Code or name, e.g. EUR or euro"));
  search_->setLeadingIcon(ui::Icon::search);
  column->addWidget(search_);
  list_ = new QListWidget;
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  // A click on a row must not take the focus from the search field, because the arrow keys are
  // handled only there.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setMinimumHeight(8 * kRowHeight);
  list_->setItemDelegate(new CurrencyRowDelegate(list_));
  // The sheet's own surface shows through; the rows paint themselves.
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  column->addWidget(list_, 1);
  setContent(content);
  setContentScrollable(false);
  setContentWidth(440);
  ui::Button* cancel = addAction(QStringLiteral("Cancel"));
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);

  connect(search_, &ui::TextField::textChanged, this, &CurrencyPickerSheet::applyFilter);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickRow(list_->row(item)); });
  search_->editor()->installEventFilter(this);
  // Nothing has been typed yet, so the first fill is made by hand. It must come before the loop
  // below, since shown_ is empty until then.
  applyFilter(QString());
  for (qsizetype i = 0; i < shown_.size(); ++i) {
    // If the code is not found, the first row stays selected, as applyFilter left it.
    if (shown_[i].code == current) {
      list_->setCurrentRow(static_cast<int>(i));
      list_->scrollToItem(list_->currentItem(), QAbstractItemView::PositionAtCenter);
      break;
    }
  }
  search_->editor()->setFocus();
}

void CurrencyPickerSheet::applyFilter(const QString& query) {
  shown_ = filterCurrencies(all_, query);
  list_->clear();
  for (const Currency& currency : shown_) {
    auto* item = new QListWidgetItem(QStringLiteral("%1 %2 %3").arg(currency.code, currency.symbol, currency.name));
    // The delegate reads this list, in this order, and not the item's text.
    item->setData(Qt::UserRole, QStringList{currency.code, currency.symbol, currency.name});
    list_->addItem(item);
  }
  // The top match is selected after each change, so Enter picks it without an arrow key.
  if (!shown_.isEmpty()) list_->setCurrentRow(0);
}

void CurrencyPickerSheet::pickRow(int row) {
  // The current row is -1 when nothing matches, so Enter then does nothing.
  if (row < 0 || row >= shown_.size()) return;
  const Currency chosen = shown_[row];
  Q_EMIT picked(chosen);
  accept();
}

bool CurrencyPickerSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_->editor() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int count = list_->count();
    const int row = list_->currentRow();
    switch (key->key()) {
      case Qt::Key_Down:
        // Clamped at the ends, with no wrapping: with 9 rows, Down on row 8 gives min(9, 8) = 8.
        // The key is consumed even when the list is empty.
        if (count > 0) list_->setCurrentRow(qMin(row + 1, count - 1));
        return true;
      case Qt::Key_Up:
        if (count > 0) list_->setCurrentRow(qMax(row - 1, 0));
        return true;
      case Qt::Key_PageDown:
        if (count > 0) list_->setCurrentRow(qMin(row + 10, count - 1));
        return true;
      case Qt::Key_PageUp:
        if (count > 0) list_->setCurrentRow(qMax(row - 10, 0));
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Consumed even without a match, so that Enter does not go on to the dialog's own key
        // handling.
        pickRow(row);
        return true;
      default:
        break;
    }
  }
  return ui::BottomSheet::eventFilter(watched, event);
}

}  // namespace venquil
