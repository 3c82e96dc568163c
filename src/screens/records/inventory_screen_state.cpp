#include "screens/records/inventory_screen_state.h"

#include "core/ids.h"
#include "core/number_text.h"

namespace venquil {
namespace {

QString saveError() { return QStringLiteral("Error saving product: "); }

EditorMode modeFor(bool given, bool readOnly) {
  if (!given) return EditorMode::create;
  return readOnly ? EditorMode::view : EditorMode::edit;
}

}  // namespace

QString currencySymbolOf(const MockDbService& store) {
  const std::optional<Company>& company = store.currentCompany();
  return company ? company->currencySymbol() : QStringLiteral("$");
}

// ---- the list ----

InventoryScreenState::InventoryScreenState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), store_(store) {
  load();
}

QString InventoryScreenState::skuText(const CatalogItem& item) {
  return QStringLiteral("SKU: ") + (item.sku().isEmpty() ? QStringLiteral("N/A") : item.sku());
}

void InventoryScreenState::load() {
  const std::optional<Company>& company = store_.currentCompany();
  if (!company) return;
  items_ = store_.getCatalogItemsForCompany(company->id());
  Q_EMIT itemsChanged();
}

QCoro::Task<> InventoryScreenState::_add() {
  if (!store_.isAdmin()) co_return;
  auto editing = openEditor(std::nullopt, false);
  co_await std::move(editing);
}

QCoro::Task<> InventoryScreenState::_act(RowAction action, CatalogItem item) {
  if (!rowActions().contains(action)) co_return;
  switch (action) {
    case RowAction::edit: {
      auto editing = openEditor(item, false);
      co_await std::move(editing);
      break;
    }
    case RowAction::view: {
      auto showing = openEditor(item, true);
      co_await std::move(showing);
      break;
    }
    case RowAction::remove: {
      auto removing = remove(item);
      co_await std::move(removing);
      break;
    }
  }
}

QCoro::Task<> InventoryScreenState::openEditor(std::optional<CatalogItem> item, bool readOnly) {
  // A second click while one editor or question is open would open another.
  if (isBusy()) co_return;
  QPointer<InventoryScreenState> self(this);
  setBusy(true);
  const Route editor = routes::CatalogItemEditor{.item = std::move(item), .readOnly = readOnly};
  auto shown = context().push(editor);
  const QVariant result = co_await std::move(shown);
  if (!self) co_return;
  setBusy(false);
  if (!readOnly && result.toBool()) load();
}

QCoro::Task<> InventoryScreenState::remove(CatalogItem item) {
  if (isBusy() || !store_.isAdmin()) co_return;
  QPointer<InventoryScreenState> self(this);
  MockDbService* store = &store_;
  setBusy(true);
  const routes::Confirm question{
      .title = QStringLiteral("Delete Product?"),
      .text = QStringLiteral("Are you sure you want to delete \"") + item.name() + QStringLiteral("\"?"),
      .confirmLabel = QStringLiteral("Delete"),
      .cancelLabel = QStringLiteral("Cancel"),
      .destructive = true,
  };
  auto asking = confirm(question);
  const bool yes = co_await std::move(asking);
  if (!self) co_return;
  if (!yes) {
    setBusy(false);
    co_return;
  }
  auto deleting = store->deleteCatalogItem(item.id());
  auto attempted = attempt(std::move(deleting), QStringLiteral("Error deleting product: "));
  const std::optional<Refusal> answer = co_await std::move(attempted);
  if (!self) co_return;
  setBusy(false);
  if (answer && *answer) {
    context().showError(**answer);
    co_return;
  }
  // After a failed write the store may hold less than before: show what it holds.
  load();
  if (answer) context().showNotice(QStringLiteral("Product deleted."));
}

// ---- the editor ----

AddCatalogItemState::AddCatalogItemState(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item,
                                         bool readOnly, QObject* parent)
    : RecordEditorState(context, store, modeFor(item.has_value(), readOnly), parent),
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
  switch (mode()) {
    case EditorMode::create:
      return QStringLiteral("Add Product");
    case EditorMode::edit:
      return QStringLiteral("Edit Product");
    case EditorMode::view:
      break;
  }
  return QStringLiteral("Product Details");
}

QString AddCatalogItemState::saveLabel() const {
  switch (mode()) {
    case EditorMode::create:
      return QStringLiteral("Save Product");
    case EditorMode::edit:
      return QStringLiteral("Update Product");
    case EditorMode::view:
      break;
  }
  return {};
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
