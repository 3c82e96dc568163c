#include "screens/records/inventory_screen_state.h"

#include "core/ids.h"
#include "core/number_text.h"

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

Route InventoryScreenState::editorFor(std::optional<CatalogItem> item, bool readOnly) const {
  return routes::CatalogItemEditor{.item = std::move(item), .readOnly = readOnly};
}

QCoro::Task<Refusal> InventoryScreenState::erase(MockDbService& store, QString id) {
  return store.deleteCatalogItem(std::move(id));
}

// ---- the editor ----

AddCatalogItemState::AddCatalogItemState(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item,
                                         bool readOnly, QObject* parent)
    : RecordEditorState(context, store, modeOf(item.has_value(), readOnly), parent),
      item_(std::move(item)),
      tracked_(item_ && item_->isInventoryTracked()) {
  name_ = makeField(item_ ? item_->name() : QString());
  sku_ = makeField(item_ ? item_->sku() : QString());
  unitPrice_ = makeField(item_ ? numberText(item_->unitPrice()) : QString());
  defaultTax_ = makeField(item_ ? numberText(item_->defaultTaxRate()) : QStringLiteral("0.0"));
  description_ = makeField(item_ ? item_->description() : QString());
}

void AddCatalogItemState::setTracked(bool tracked) {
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
  if (!checkRequired({name_, unitPrice_})) co_return;
  QPointer<AddCatalogItemState> self(this);
  MockDbService* store = &store_;
  const std::optional<Company>& company = store->currentCompany();
  if (!company) {
    context().showError(saveError() + QStringLiteral("No company is open."));
    co_return;
  }
  const bool isNew = !item_.has_value();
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
  setBusy(true);
  auto adding = store->addCatalogItem(item);
  auto attempted = attempt(std::move(adding), saveError());
  const bool saved = co_await std::move(attempted);
  if (!self) co_return;
  if (!saved) {
    setBusy(false);
    co_return;
  }
  finishSaved(isNew ? QStringLiteral("Product added successfully.") : QStringLiteral("Product updated successfully."));
}

}  // namespace venquil
