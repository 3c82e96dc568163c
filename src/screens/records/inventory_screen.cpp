/*
 * Puts the product catalog and the item editor on screen as views over their state objects. Rows
 * are described on demand from a catalog item and the company's currency symbol, and the list
 * refreshes when its state reports changed records. In the editor, text fields share controllers
 * with the state, while the inventory switch is tied to it by a pair of signal connections. Row
 * actions, adding and saving are started as coroutines on the state.
 */
#include "screens/records/inventory_screen.h"

#include "core/number_text.h"
#include "ui/card_list.h"
#include "ui/selection.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

// The symbol is an argument because a catalog item holds a bare price without a currency.
QVariant itemRow(const CatalogItem& item, const QString& symbol, int role) {
  switch (role) {
    case ui::card_role::title:
      return item.name();
    case ui::card_role::subtitle:
      return InventoryScreenState::skuText(item);
    case ui::card_role::avatarIcon:
      // Enum values travel in the QVariant as ints, here and for the tone below.
      return static_cast<int>(ui::Icon::shoppingBag);
    case ui::card_role::trailingText:
      return moneyText(item.unitPrice(), symbol);
    case ui::card_role::trailingTone:
      return static_cast<int>(ui::RowTone::info);
    case ui::card_role::hasMenu:
      return true;
    default:
      return {};
  }
}

}  // namespace

InventoryScreen::InventoryScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : RecordListPage(
          Look{
              .title = QStringLiteral("Product & Service Catalog"),
              .emptyIcon = ui::Icon::inventoryBox,
              .emptyColor = &ui::ColorScheme::secondary,
              .emptyText = QStringLiteral("Catalog is empty. Add a product or service."),
              .addIcon = ui::Icon::addBox,
              .addLabel = QStringLiteral("Add Product"),
          },
          store.isAdmin(), parent),
      state_(new InventoryScreenState(context, store, this)),
      model_(state_->model()) {
  // The symbol is read when a row paints: the company's settings may change
  // while the page is open.
  MockDbService* shared = &store;
  // The function lives on in the model and keeps a pointer to the store, one reason the store must
  // outlive the screen. It fetches the symbol for whichever role is asked, even one that does not
  // use it, so currencySymbolOf should stay cheap.
  model_->setDescribe(
      [shared](const CatalogItem& item, int role) { return itemRow(item, currencySymbolOf(*shared), role); });
  setListModel(model_);
  addFilter([this](const QString& typed) { state_->setFilter(typed); });
  // Run once directly as well, to show what the state already holds from before the connection was
  // made.
  const auto show = [this] { showRows(state_->isLoading()); };
  connect(state_, &InventoryScreenState::recordsChanged, this, show);
  show();
}

QList<RowAction> InventoryScreen::rowActions() const { return state_->rowActions(); }

void InventoryScreen::act(RowAction action, int row) {
  // The item is looked up at once, so `row` has to be valid in the current model.
  state_->launch(&InventoryScreenState::_act, action, model_->at(row));
}

void InventoryScreen::add() { state_->launch(&InventoryScreenState::_add); }

AddCatalogItemScreen::AddCatalogItemScreen(ScreenContext& context, MockDbService& store,
                                           std::optional<CatalogItem> item, bool readOnly, QWidget* parent)
    : AddCatalogItemScreen(new AddCatalogItemState(context, store, std::move(item), readOnly), parent) {}

// Uses the parameter for the base class, which is constructed before state_ is set.
AddCatalogItemScreen::AddCatalogItemScreen(AddCatalogItemState* state, QWidget* parent)
    : RecordEditorPage(state, state->title(), state->saveLabel(), parent), state_(state) {
  addRow(field(QStringLiteral("Product Name"), state->name()));
  addRow(field(QStringLiteral("SKU / Item Code"), state->sku()));
  ui::TextField* price = field(QStringLiteral("Unit Price"), state->unitPrice());
  price->setInputKind(ui::InputKind::number);
  // Read once while the page is built, unlike the symbol in the list: a change of currency does
  // not reach an editor that is already open.
  price->setPrefix(state->currencySymbol() + QLatin1Char(' '));
  ui::TextField* tax = field(QStringLiteral("Default Tax (%)"), state->defaultTax());
  tax->setInputKind(ui::InputKind::number);
  tax->setSuffix(QStringLiteral("%"));
  addPair(price, tax);
  ui::TextField* description = field(QStringLiteral("Description"), state->description());
  description->setLines(3, 3);
  addRow(description);
  track_ = new ui::SwitchRow(QStringLiteral("Track Inventory?"),
                             QStringLiteral("Enable to keep track of stock levels (coming soon)."));
  // Set before the connections below, so that showing the stored value is not taken for a change
  // by the user.
  track_->setOn(state->isTracked());
  track_->setEnabled(!state->isReadOnly());
  // These two connections form a circle that setTracked breaks by ignoring a value it already
  // holds. Switching on calls setTracked(true), which emits trackedChanged(true) and so
  // setOn(true); should that report back, the second setTracked(true) returns without a signal.
  connect(track_, &ui::SwitchRow::toggled, state, &AddCatalogItemState::setTracked);
  connect(state, &AddCatalogItemState::trackedChanged, track_, &ui::SwitchRow::setOn);
  addRow(track_);
  finish();
}

void AddCatalogItemScreen::save() { state_->launch(&AddCatalogItemState::_save); }

}  // namespace venquil
