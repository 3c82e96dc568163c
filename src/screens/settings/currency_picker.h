#pragma once
// The currency picker: a sheet of the ISO 4217 currencies with their signs,
// filtered as the user types a code or a name. Up and Down move through the
// list without leaving the search field, Enter picks, Esc closes.
#include "services/currencies.h"
#include "ui/dialogs.h"

class QListWidget;

namespace venquil {

namespace ui {
class TextField;
}

class CurrencyPickerSheet : public ui::BottomSheet {
  Q_OBJECT
 public:
  // `current` (a code) starts selected when the list holds it.
  explicit CurrencyPickerSheet(const QString& current, QWidget* parent = nullptr,
                               QList<Currency> currencies = isoCurrencies());

  [[nodiscard]] ui::TextField* search() const { return search_; }
  [[nodiscard]] QListWidget* list() const { return list_; }
  // The currencies on show, in the list's order.
  [[nodiscard]] const QList<Currency>& shown() const { return shown_; }

 Q_SIGNALS:
  // The user chose a currency; the sheet then closes.
  void picked(const venquil::Currency& currency);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFilter(const QString& query);
  void pickRow(int row);

  QList<Currency> all_;
  QList<Currency> shown_;
  ui::TextField* search_;
  QListWidget* list_;
};

}  // namespace venquil
