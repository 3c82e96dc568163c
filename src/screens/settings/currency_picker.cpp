#include "screens/settings/currency_picker.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui/label.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {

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
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setMinimumHeight(320);
  column->addWidget(list_, 1);
  setContent(content);
  setContentScrollable(false);
  setContentWidth(440);
  ui::Button* cancel = addAction(QStringLiteral("Cancel"));
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);

  connect(search_, &ui::TextField::textChanged, this, &CurrencyPickerSheet::applyFilter);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickRow(list_->row(item)); });
  search_->editor()->installEventFilter(this);
  applyFilter(QString());
  for (qsizetype i = 0; i < shown_.size(); ++i) {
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
    list_->addItem(QStringLiteral("%1   %2   %3").arg(currency.code, currency.symbol, currency.name));
  }
  if (!shown_.isEmpty()) list_->setCurrentRow(0);
}

void CurrencyPickerSheet::pickRow(int row) {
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
        pickRow(row);
        return true;
      default:
        break;
    }
  }
  return ui::BottomSheet::eventFilter(watched, event);
}

}  // namespace venquil
