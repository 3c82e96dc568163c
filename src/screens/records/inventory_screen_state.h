#pragma once
// The product and service catalog of the current company and its item editor.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "models/catalog_item.h"
#include "screens/records/record_editor_state.h"

namespace venquil {

// The current company's currency symbol, "$" without a company.
QString currencySymbolOf(const MockDbService& store);

class InventoryScreenState : public ScreenState {
  Q_OBJECT
 public:
  // Loads the list at once. `context` and `store` must outlive this state.
  InventoryScreenState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // In the store's order.
  [[nodiscard]] const QList<CatalogItem>& items() const { return items_; }
  [[nodiscard]] bool canAdd() const { return store_.isAdmin(); }
  [[nodiscard]] QList<RowAction> rowActions() const { return rowActionsFor(store_.isAdmin()); }
  [[nodiscard]] QString currencySymbol() const { return currencySymbolOf(store_); }
  // "SKU: " and the item's code, or "N/A" without one.
  [[nodiscard]] static QString skuText(const CatalogItem& item);

  // Takes the current company's items from the store; without a company
  // the list stays as it is.
  void load();

  QCoro::Task<> _add();
  // A row menu's choice; one an ordinary member is not offered does nothing.
  QCoro::Task<> _act(RowAction action, CatalogItem item);

 Q_SIGNALS:
  void itemsChanged();

 private:
  QCoro::Task<> openEditor(std::optional<CatalogItem> item, bool readOnly);
  QCoro::Task<> remove(CatalogItem item);

  MockDbService& store_;
  QList<CatalogItem> items_;
};

class AddCatalogItemState : public RecordEditorState {
  Q_OBJECT
 public:
  // A new item when `item` is none; read-only shows it without a save.
  AddCatalogItemState(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item, bool readOnly,
                      QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* sku() const { return sku_; }
  // Read as numbers only when saved: what is typed is never rewritten.
  [[nodiscard]] ui::TextController* unitPrice() const { return unitPrice_; }
  [[nodiscard]] ui::TextController* defaultTax() const { return defaultTax_; }
  [[nodiscard]] ui::TextController* description() const { return description_; }
  [[nodiscard]] bool isTracked() const { return tracked_; }
  void setTracked(bool tracked);
  [[nodiscard]] QString currencySymbol() const { return currencySymbolOf(store_); }

  [[nodiscard]] QString title() const;
  // Empty in view mode, where there is no save button.
  [[nodiscard]] QString saveLabel() const;

  QCoro::Task<> _save();

 Q_SIGNALS:
  void trackedChanged(bool tracked);

 private:
  std::optional<CatalogItem> item_;
  ui::TextController* name_;
  ui::TextController* sku_;
  ui::TextController* unitPrice_;
  ui::TextController* defaultTax_;
  ui::TextController* description_;
  bool tracked_;
};

}  // namespace venquil
