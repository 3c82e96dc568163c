/*
 * Declares the catalog list page and the item editor page, which show what their state objects
 * hold and pass user actions on to them.
 */
#pragma once
// The "Products" area: the product and service catalog, and the item editor
// pushed from it.
#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"
#include "screens/records/inventory_screen_state.h"

namespace venquil::ui {
// A forward declaration is enough, as this header only handles pointers to the switch.
class SwitchRow;
}

namespace venquil {

class InventoryScreen : public RecordListPage {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen.
  InventoryScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] InventoryScreenState* state() const { return state_; }
  [[nodiscard]] const RecordListModel<CatalogItem>& model() const { return *model_; }

 protected:
  QList<RowAction> rowActions() const override;
  void act(RowAction action, int row) override;
  void add() override;

 private:
  // A child of the screen, destroyed with it. It must stay declared ahead of model_, which is
  // taken from it during initialisation.
  InventoryScreenState* state_;
  RecordListModel<CatalogItem>* model_;
};

class AddCatalogItemScreen : public RecordEditorPage {
  Q_OBJECT
 public:
  AddCatalogItemScreen(ScreenContext& context, MockDbService& store, std::optional<CatalogItem> item, bool readOnly,
                       QWidget* parent = nullptr);

  [[nodiscard]] AddCatalogItemState* state() const { return state_; }
  [[nodiscard]] ui::SwitchRow* trackSwitch() const { return track_; }

 protected:
  void save() override;

 private:
  // Receives a finished state, because the base class asks for its title and save label before
  // this class has any members.
  AddCatalogItemScreen(AddCatalogItemState* state, QWidget* parent);

  AddCatalogItemState* state_;
  // Assigned in the constructor's body, so it must not be used before that point.
  ui::SwitchRow* track_;
};

}  // namespace venquil
