/*
 * Supplies the catalog-specific parts of the list and the editor, including a check that stops the
 * deletion of items used in invoices. The editor keeps its values as text, plus one flag for
 * inventory tracking, and turns price and tax into numbers when it saves. A save builds a complete
 * item and hands it to one store call, for new and edited items alike. It then waits for the
 * outcome before it finishes or becomes editable again.
 */
#include "screens/records/inventory_screen_state.h"

#include <algorithm>

#include "core/ids.h"
#include "core/number_text.h"
#include "screens/kit/store_outcome.h"

namespace venquil {
namespace {

QString saveError() { return QStringLiteral("Error saving product: "); }

}  // namespace

QString currencySymbolOf(const MockDbService& store) {
  const std::optional<Company>& company = store.currentCompany();
  return company ? company->currencySymbol() : QStringLiteral("$");
}

// ---- the list ----

InventoryScreenState::InventoryScreenState(ScreenContext& context, MockDbService& store, QObject* parent)
    : RecordListStateOf(context, store, QStringLiteral("Product"), parent) {}

QString InventoryScreenState::skuText(const CatalogItem& item) {
  return QStringLiteral("SKU: ") + (item.sku().isEmpty() ? QStringLiteral("N/A") : item.sku());
}

QString InventoryScreenState::searchTextOf(const CatalogItem& item) const {
  // The price is included as formatted text with its symbol, the same form the row shows, so it
  // can be searched as the user sees it.
  return QStringList{item.name(), item.sku(), item.description(), moneyText(item.unitPrice(), currencySymbol())}.join(
      QLatin1Char('\n'));
}

Route InventoryScreenState::editorFor(std::optional<CatalogItem> item, bool readOnly) const {
  return routes::CatalogItemEditor{.item = std::move(item), .readOnly = readOnly};
}

QCoro::Task<Refusal> InventoryScreenState::erase(MockDbService& store, QString id) {
  return store.deleteCatalogItem(std::move(id));
}

// A returned text is the reason to refuse; nullopt raises no objection. An id that is not in the
// catalog also gives nullopt, which leaves the answer to the store's own delete call.
std::optional<QString> InventoryScreenState::refusalBeforeAsking(const QString& id) const {
  // The store's own rule: an invoice line with the item's name, or its SKU when it has one.
  const QList<CatalogItem> items = store_.allCatalogItems();
  const auto item = std::find_if(items.cbegin(), items.cend(), [&](const CatalogItem& it) { return it.id() == id; });
  if (item == items.cend()) return std::nullopt;
  const QString& name = item->name();
  const QString& sku = item->sku();
  const QList<Invoice> invoices = store_.allInvoices();
  for (const Invoice& invoice : invoices) {
    for (const InvoiceItem& line : invoice.items()) {
      // Without the test for an empty SKU, an item that has no code would match any line that has
      // none either. "Hosting" without a SKU matches only lines of exactly that name; with SKU
      // "H-1" it also matches a line named "Web hosting" that carries "H-1".
      if (line.name() == name || (!sku.isEmpty() && line.sku() == sku)) {
        return QStringLiteral("Cannot delete product. This item is referenced in existing invoices.");
      }
    }
  }
  return std::nullopt;
}

// ---- the editor ----

AddCatalogItemState::AddCatalogItemState(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item,
                                         bool readOnly, QObject* parent)
    : RecordEditorState(context, store, modeOf(item.has_value(), readOnly), parent),
      item_(std::move(item)),
      tracked_(item_ && item_->isInventoryTracked()) {
  name_ = makeField(item_ ? item_->name() : QString());
  sku_ = makeField(item_ ? item_->sku() : QString());
  // A new item starts with a blank price, which _save refuses, so one has to be typed. The tax
  // starts at "0.0" and can be left as it is.
  unitPrice_ = makeField(item_ ? numberText(item_->unitPrice()) : QString());
  defaultTax_ = makeField(item_ ? numberText(item_->defaultTaxRate()) : QStringLiteral("0.0"));
  description_ = makeField(item_ ? item_->description() : QString());
}

void AddCatalogItemState::setTracked(bool tracked) {
  // Ignoring an equal value ends the loop between this state and a switch connected in both
  // directions. In view mode the flag stays as loaded.
  if (tracked == tracked_ || isReadOnly()) return;
  tracked_ = tracked;
  Q_EMIT trackedChanged(tracked_);
}

QString AddCatalogItemState::title() const {
  return byMode(QStringLiteral("Add Product"), QStringLiteral("Edit Product"), QStringLiteral("Product Details"));
}

QString AddCatalogItemState::saveLabel() const {
  return byMode(QStringLiteral("Save Product"), QStringLiteral("Update Product"), QString());
}

QCoro::Task<> AddCatalogItemState::_save() {
  if (isSaving() || isReadOnly()) co_return;
  // Both checks run before either result is used, so an empty name does not keep the numbers from
  // being checked.
  const bool filled = checkRequired({name_, unitPrice_});
  // A price or tax that does not read is never saved as 0.
  const bool numbers = checkNumbers({unitPrice_, defaultTax_});
  if (!filled || !numbers) co_return;
  QPointer<AddCatalogItemState> self(this);
  MockDbService* store = &store_;
  // A reference into the store, used only before the co_await; the open company may be another one
  // afterwards. Edits need a company too, because the item is rebuilt whole with its id.
  const std::optional<Company>& company = store->currentCompany();
  if (!company) {
    context().showError(saveError() + QStringLiteral("No company is open."));
    co_return;
  }
  const bool isNew = !item_.has_value();
  // An edited item keeps its id while a new one gets a fresh one; the store call below is the same
  // for both. All fields are written, so an emptied SKU or description is passed on as empty.
  const CatalogItem item({
      .id = isNew ? ids::make(ids::kCatalogItemPrefix) : item_->id(),
      .companyId = company->id(),
      .name = name_->text().trimmed(),
      .description = description_->text().trimmed(),
      .sku = sku_->text().trimmed(),
      .unitPrice = parseNumber(unitPrice_->text()),
      .defaultTaxRate = parseNumber(defaultTax_->text()),
      .isInventoryTracked = tracked_,
  });
  // Comes after the last early return, so none of those has to lift the busy state.
  setBusy(true);
  auto adding = store->addCatalogItem(item);
  auto settling = outcomeOf(*this, std::move(adding), saveError());
  const StoreOutcome outcome = co_await std::move(settling);
  // Nothing of this state may be touched until `self` is known to be alive, since it can be
  // destroyed during the wait.
  if (!self || !outcome.isShown()) co_return;
  if (!outcome.isDone()) {
    setBusy(false);
    co_return;
  }
  finishSaved(isNew ? QStringLiteral("Product added successfully.") : QStringLiteral("Product updated successfully."));
}

}  // namespace venquil
