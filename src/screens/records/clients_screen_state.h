#pragma once
// The client directory of the current company and the client editor.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "models/client.h"
#include "screens/kit/record_editor_state.h"
#include "screens/kit/record_list_state.h"

namespace venquil {

class ClientsScreenState : public RecordListStateOf<Client> {
  Q_OBJECT
 public:
  // Loads the list at once. `context` and `store` must outlive this state.
  ClientsScreenState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] const QList<Client>& clients() const { return records(); }

 protected:
  [[nodiscard]] Route editorFor(std::optional<Client> client, bool readOnly) const override;
  [[nodiscard]] QString nameOf(const Client& client) const override { return client.businessName(); }
  [[nodiscard]] QString searchTextOf(const Client& client) const override;
  QCoro::Task<Refusal> erase(MockDbService& store, QString id) override;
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
