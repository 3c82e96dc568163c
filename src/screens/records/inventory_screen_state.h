#pragma once
// The product and service catalog of the current company and its item editor.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "models/catalog_item.h"
#include "screens/kit/record_editor_state.h"
#include "screens/kit/record_list_state.h"

namespace venquil {

// The current company's currency symbol, "$" without a company.
QString currencySymbolOf(const MockDbService& store);

class InventoryScreenState : public RecordListStateOf<CatalogItem> {
  Q_OBJECT
 public:
  // Loads the list at once. `context` and `store` must outlive this state.
  InventoryScreenState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] const QList<CatalogItem>& items() const { return records(); }
  [[nodiscard]] QString currencySymbol() const { return currencySymbolOf(store_); }
  // "SKU: " and the item's code, or "N/A" without one.
  [[nodiscard]] static QString skuText(const CatalogItem& item);

 protected:
  [[nodiscard]] Route editorFor(std::optional<CatalogItem> item, bool readOnly) const override;
  [[nodiscard]] QString nameOf(const CatalogItem& item) const override { return item.name(); }
  [[nodiscard]] QString searchTextOf(const CatalogItem& item) const override;
  QCoro::Task<Refusal> erase(MockDbService& store, QString id) override;
  [[nodiscard]] std::optional<QString> refusalBeforeAsking(const QString& id) const override;
};

class AddCatalogItemState : public RecordEditorState {
  Q_OBJECT
 public:
  // A new item when `item` is none; read-only shows it without a save.
  AddCatalogItemState(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item, bool readOnly,
                      QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* sku() const { return sku_; }
  // Read as numbers only when saved: what is typed is never rewritten, and
  // text that does not read stops the save.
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
