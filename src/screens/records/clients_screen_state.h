#pragma once
// The client directory of the current company and the client editor.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "models/client.h"
#include "screens/records/record_editor_state.h"

namespace venquil {

class ClientsScreenState : public ScreenState {
  Q_OBJECT
 public:
  // Loads the list at once. `context` and `store` must outlive this state.
  ClientsScreenState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // In the store's order.
  [[nodiscard]] const QList<Client>& clients() const { return clients_; }
  // Whether "Add Client" shows.
  [[nodiscard]] bool canAdd() const { return store_.isAdmin(); }
  [[nodiscard]] QList<RowAction> rowActions() const { return rowActionsFor(store_.isAdmin()); }

  // Takes the current company's clients from the store; without a company
  // the list stays as it is.
  void load();

  QCoro::Task<> _add();
  // A row menu's choice; one an ordinary member is not offered does nothing.
  QCoro::Task<> _act(RowAction action, Client client);

 Q_SIGNALS:
  void clientsChanged();

 private:
  // Opens the editor; the list reloads when it closes after a save.
  QCoro::Task<> openEditor(std::optional<Client> client, bool readOnly);
  QCoro::Task<> remove(Client client);

  MockDbService& store_;
  QList<Client> clients_;
};

class AddClientState : public RecordEditorState {
  Q_OBJECT
 public:
  // A new client when `client` is none; read-only shows it without a save.
  AddClientState(ScreenContext& context, MockDbService& store, std::optional<Client> client, bool readOnly,
                 QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* businessName() const { return businessName_; }
  [[nodiscard]] ui::TextController* primaryContactName() const { return primaryContactName_; }
  [[nodiscard]] ui::TextController* email() const { return email_; }
  [[nodiscard]] ui::TextController* phone() const { return phone_; }
  [[nodiscard]] ui::TextController* address() const { return address_; }
  [[nodiscard]] ui::TextController* gstTaxId() const { return gstTaxId_; }
  [[nodiscard]] ui::TextController* paymentTerms() const { return paymentTerms_; }

  [[nodiscard]] QString title() const;
  // Empty in view mode, where there is no save button.
  [[nodiscard]] QString saveLabel() const;

  QCoro::Task<> _save();

 private:
  std::optional<Client> client_;
  ui::TextController* businessName_;
  ui::TextController* primaryContactName_;
  ui::TextController* email_;
  ui::TextController* phone_;
  ui::TextController* address_;
  ui::TextController* gstTaxId_;
  ui::TextController* paymentTerms_;
};

}  // namespace venquil
