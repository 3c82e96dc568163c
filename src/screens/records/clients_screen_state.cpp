#include "screens/records/clients_screen_state.h"

#include "core/ids.h"

namespace venquil {
namespace {

QString saveError() { return QStringLiteral("Error saving client: "); }

EditorMode modeFor(bool given, bool readOnly) {
  if (!given) return EditorMode::create;
  return readOnly ? EditorMode::view : EditorMode::edit;
}

}  // namespace

// ---- the list ----

ClientsScreenState::ClientsScreenState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), store_(store) {
  load();
}

void ClientsScreenState::load() {
  const std::optional<Company>& company = store_.currentCompany();
  if (!company) return;
  clients_ = store_.getClientsForCompany(company->id());
  Q_EMIT clientsChanged();
}

QCoro::Task<> ClientsScreenState::_add() {
  if (!store_.isAdmin()) co_return;
  auto editing = openEditor(std::nullopt, false);
  co_await std::move(editing);
}

QCoro::Task<> ClientsScreenState::_act(RowAction action, Client client) {
  if (!rowActions().contains(action)) co_return;
  switch (action) {
    case RowAction::edit: {
      auto editing = openEditor(client, false);
      co_await std::move(editing);
      break;
    }
    case RowAction::view: {
      auto showing = openEditor(client, true);
      co_await std::move(showing);
      break;
    }
    case RowAction::remove: {
      auto removing = remove(client);
      co_await std::move(removing);
      break;
    }
  }
}

QCoro::Task<> ClientsScreenState::openEditor(std::optional<Client> client, bool readOnly) {
  // A second click while one editor or question is open would open another.
  if (isBusy()) co_return;
  QPointer<ClientsScreenState> self(this);
  setBusy(true);
  const Route editor = routes::ClientEditor{.client = std::move(client), .readOnly = readOnly};
  auto shown = context().push(editor);
  const QVariant result = co_await std::move(shown);
  if (!self) co_return;
  setBusy(false);
  if (!readOnly && result.toBool()) load();
}

QCoro::Task<> ClientsScreenState::remove(Client client) {
  if (isBusy() || !store_.isAdmin()) co_return;
  QPointer<ClientsScreenState> self(this);
  MockDbService* store = &store_;
  setBusy(true);
  const routes::Confirm question{
      .title = QStringLiteral("Delete Client?"),
      .text = QStringLiteral("Are you sure you want to delete \"") + client.businessName() + QStringLiteral("\"?"),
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
  auto deleting = store->deleteClient(client.id());
  auto attempted = attempt(std::move(deleting), QStringLiteral("Error deleting client: "));
  const std::optional<Refusal> answer = co_await std::move(attempted);
  if (!self) co_return;
  setBusy(false);
  if (answer && *answer) {
    context().showError(**answer);
    co_return;
  }
  // After a failed write the store may hold less than before: show what it holds.
  load();
  if (answer) context().showNotice(QStringLiteral("Client deleted."));
}

// ---- the editor ----

AddClientState::AddClientState(ScreenContext& context, MockDbService& store, std::optional<Client> client,
                               bool readOnly, QObject* parent)
    : RecordEditorState(context, store, modeFor(client.has_value(), readOnly), parent), client_(std::move(client)) {
  const Client shown = client_.value_or(Client({.paymentTerms = QStringLiteral("Net 30")}));
  businessName_ = makeField(shown.businessName());
  primaryContactName_ = makeField(shown.primaryContactName());
  email_ = makeField(shown.email());
  phone_ = makeField(shown.phone());
  address_ = makeField(shown.address());
  gstTaxId_ = makeField(shown.gstTaxId().value_or(QString()));
  paymentTerms_ = makeField(shown.paymentTerms());
}

QString AddClientState::title() const {
  switch (mode()) {
    case EditorMode::create:
      return QStringLiteral("Add Client");
    case EditorMode::edit:
      return QStringLiteral("Edit Client");
    case EditorMode::view:
      break;
  }
  return QStringLiteral("Client Details");
}

QString AddClientState::saveLabel() const {
  switch (mode()) {
    case EditorMode::create:
      return QStringLiteral("Save Client");
    case EditorMode::edit:
      return QStringLiteral("Update Client");
    case EditorMode::view:
      break;
  }
  return {};
}

QCoro::Task<> AddClientState::_save() {
  if (isSaving() || isReadOnly()) co_return;
  if (!checkRequired({businessName_, primaryContactName_, email_, phone_, address_})) co_return;
  QPointer<AddClientState> self(this);
  MockDbService* store = &store_;
  const QString taxText = gstTaxId_->text().trimmed();
  // An emptied tax id is left out, and the store then keeps the stored one.
  const std::optional<QString> taxId = taxText.isEmpty() ? std::nullopt : std::optional(taxText);
  const QString businessName = businessName_->text().trimmed();
  const QString contact = primaryContactName_->text().trimmed();
  const QString email = email_->text().trimmed();
  const QString phone = phone_->text().trimmed();
  const QString address = address_->text().trimmed();
  const QString terms = paymentTerms_->text().trimmed();
  const bool isNew = !client_.has_value();
  if (isNew && !store->currentCompany()) {
    context().showError(saveError() + QStringLiteral("No company is open."));
    co_return;
  }
  setBusy(true);
  std::optional<Refusal> answer;
  if (isNew) {
    const Client client({
        .id = ids::make(ids::kClientPrefix),
        .companyId = store->currentCompany()->id(),
        .businessName = businessName,
        .primaryContactName = contact,
        .email = email,
        .phone = phone,
        .address = address,
        .paymentTerms = terms,
        .gstTaxId = taxId,
    });
    auto adding = store->addClient(client);
    auto attempted = attempt(std::move(adding), saveError());
    answer = co_await std::move(attempted);
  } else {
    const QString id = client_->id();
    const MockDbService::ClientChanges changes{
        .address = address,
        .businessName = businessName,
        .email = email,
        .gstTaxId = taxId,
        .paymentTerms = terms,
        .phone = phone,
        .primaryContactName = contact,
    };
    auto updating = store->updateClient(id, changes);
    auto attempted = attempt(std::move(updating), saveError());
    answer = co_await std::move(attempted);
  }
  if (!self) co_return;
  if (!answer || *answer) {
    setBusy(false);
    if (answer) context().showError(**answer);
    co_return;
  }
  finishSaved(isNew ? QStringLiteral("Client added successfully.") : QStringLiteral("Client updated successfully."));
}

}  // namespace venquil
