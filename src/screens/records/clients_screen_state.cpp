/*
 * Supplies the client-specific parts of the list and the editor: the text a search looks through,
 * the route to the editor, the delete call, and the way from typed fields to a stored client. The
 * editor fills its fields in the constructor, from the given client or from defaults. _save then
 * checks them, writes to the store and waits for the outcome. Whether client_ holds a value
 * decides between updating and adding.
 */
#include "screens/records/clients_screen_state.h"

#include "core/ids.h"
#include "screens/kit/store_outcome.h"

namespace venquil {
namespace {

// Ends in a colon and a space because a reason is appended, as in "Error saving client: No company
// is open."
QString saveError() { return QStringLiteral("Error saving client: "); }

}  // namespace

// ---- the list ----

ClientsScreenState::ClientsScreenState(ScreenContext& context, MockDbService& store, QObject* parent)
    : RecordListStateOf(context, store, QStringLiteral("Client"), parent) {}

QString ClientsScreenState::searchTextOf(const Client& client) const {
  // The line breaks keep neighbouring fields apart: "Blue" followed by "Sky" does not yield
  // "BlueSky". A missing tax id adds an empty line.
  return QStringList{client.businessName(), client.primaryContactName(), client.email(), client.phone(),
                     client.gstTaxId().value_or(QString())}
      .join(QLatin1Char('\n'));
}

Route ClientsScreenState::editorFor(std::optional<Client> client, bool readOnly) const {
  return routes::ClientEditor{.client = std::move(client), .readOnly = readOnly};
}

QCoro::Task<Refusal> ClientsScreenState::erase(MockDbService& store, QString id) {
  return store.deleteClient(std::move(id));
}

// ---- the editor ----

AddClientState::AddClientState(ScreenContext& context, MockDbService& store, std::optional<Client> client,
                               bool readOnly, QObject* parent)
    : RecordEditorState(context, store, modeOf(client.has_value(), readOnly), parent), client_(std::move(client)) {
  // Without a client, an empty record with "Net 30" as its terms stands in, so the lines below
  // serve both cases. The parameter has been moved from by now, hence client_.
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
  // The texts go in the order add, edit, view.
  return byMode(QStringLiteral("Add Client"), QStringLiteral("Edit Client"), QStringLiteral("Client Details"));
}

QString AddClientState::saveLabel() const {
  return byMode(QStringLiteral("Save Client"), QStringLiteral("Update Client"), QString());
}

// Up to the co_await this works on a live state; what follows it runs after the store has
// answered, when the state may be gone. Values needed by the store are therefore copied into
// locals first.
QCoro::Task<> AddClientState::_save() {
  if (isSaving() || isReadOnly()) co_return;
  // Tax id and payment terms are not in this list, so they may be left empty.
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
  // Only an add needs the open company, whose id goes into the new record; an update finds the
  // client by its own id. The test comes before setBusy, so returning here leaves nothing to undo.
  if (isNew && !store->currentCompany()) {
    context().showError(saveError() + QStringLiteral("No company is open."));
    co_return;
  }
  setBusy(true);
  StoreOutcome outcome;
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
    auto settling = outcomeOf(*this, std::move(adding), saveError());
    const StoreOutcome added = co_await std::move(settling);
    outcome = added;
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
    auto settling = outcomeOf(*this, std::move(updating), saveError());
    const StoreOutcome updated = co_await std::move(settling);
    outcome = updated;
  }
  // `self` must be tested before any member is touched, because it is null once the state has been
  // destroyed during the wait. `outcome` belongs to the coroutine and can still be read.
  if (!self || !outcome.isShown()) co_return;
  if (!outcome.isDone()) {
    // A failed save lifts the busy state so that the user can try again; a successful one goes on
    // to finishSaved instead.
    setBusy(false);
    co_return;
  }
  finishSaved(isNew ? QStringLiteral("Client added successfully.") : QStringLiteral("Client updated successfully."));
}

}  // namespace venquil
