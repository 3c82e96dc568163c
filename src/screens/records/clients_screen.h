/*
 * Declares the client list page and the client editor page, each a thin view that keeps a pointer
 * to its state object and passes user actions on to it through protected overrides.
 */
#pragma once
// The "Clients" area: the client directory, and the client editor pushed
// from it.
#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"
#include "screens/records/clients_screen_state.h"

namespace venquil {

class ClientsScreen : public RecordListPage {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen.
  ClientsScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] ClientsScreenState* state() const { return state_; }
  [[nodiscard]] const RecordListModel<Client>& model() const { return *model_; }

 protected:
  QList<RowAction> rowActions() const override;
  void act(RowAction action, int row) override;
  void add() override;

 private:
  // Has the screen as its parent and is destroyed with it. Declared before model_, which is
  // initialised from it.
  ClientsScreenState* state_;
  RecordListModel<Client>* model_;
};

class AddClientScreen : public RecordEditorPage {
  Q_OBJECT
 public:
  AddClientScreen(ScreenContext& context, MockDbService& store, std::optional<Client> client, bool readOnly,
                  QWidget* parent = nullptr);

  [[nodiscard]] AddClientState* state() const { return state_; }

 protected:
  void save() override;

 private:
  // Lets the public constructor create the state first, since the base class already needs the
  // title and save label that come from it.
  AddClientScreen(AddClientState* state, QWidget* parent);

  AddClientState* state_;
};

}  // namespace venquil
