/*
 * Puts the client list and the client editor on screen, and leaves filtering, row actions and
 * saving to the state objects behind them. The list page gives the state's model a function that
 * turns a client into what a row shows, passes filter text to the state and refreshes its rows on
 * recordsChanged. The editor page builds its fields over text controllers handed out by its state,
 * which reads them back when it saves.
 */
#include "screens/records/clients_screen.h"

#include "ui/card_list.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

QVariant clientRow(const Client& client, int role) {
  switch (role) {
    case ui::card_role::title:
      return client.businessName();
    case ui::card_role::subtitle:
      return client.primaryContactName() + QStringLiteral(" \u2022 ") + client.email();
    case ui::card_role::avatarText:
      // "acme ltd" gives "A"; an empty name gives empty text.
      return client.businessName().left(1).toUpper();
    case ui::card_role::avatarTone:
      return static_cast<int>(ui::AvatarTone::secondaryContainer);
    case ui::card_role::hasMenu:
      return true;
    default:
      return {};
  }
}

}  // namespace

ClientsScreen::ClientsScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : RecordListPage(
          Look{
              .title = QStringLiteral("Client Directory"),
              .emptyIcon = ui::Icon::group,
              .emptyColor = &ui::ColorScheme::primary,
              .emptyText = QStringLiteral("No clients found. Add your first client!"),
              .addIcon = ui::Icon::personAdd,
              .addLabel = QStringLiteral("Add Client"),
          },
          store.isAdmin(), parent),
      state_(new ClientsScreenState(context, store, this)),
      model_(state_->model()) {
  // Set before the model reaches the view, so that no row is asked for while there is no way to
  // describe it.
  model_->setDescribe(clientRow);
  setListModel(model_);
  addFilter([this](const QString& typed) { state_->setFilter(typed); });
  // Also called by hand below: the state starts loading in its constructor, before this connection
  // exists, so the page must catch up with whatever has happened by then.
  const auto show = [this] { showRows(state_->isLoading()); };
  connect(state_, &ClientsScreenState::recordsChanged, this, show);
  show();
}

QList<RowAction> ClientsScreen::rowActions() const { return state_->rowActions(); }

void ClientsScreen::act(RowAction action, int row) {
  // `row` must be a valid index in the model as it stands now. The state is given the client and
  // not the row number, which may mean another record once the list changes.
  state_->launch(&ClientsScreenState::_act, action, model_->at(row));
}

void ClientsScreen::add() { state_->launch(&ClientsScreenState::_add); }

AddClientScreen::AddClientScreen(ScreenContext& context, MockDbService& store, std::optional<Client> client,
                                 bool readOnly, QWidget* parent)
    : AddClientScreen(new AddClientState(context, store, std::move(client), readOnly), parent) {}

// Title and label are read through the parameter because the base class is constructed before
// state_ is set.
AddClientScreen::AddClientScreen(AddClientState* state, QWidget* parent)
    : RecordEditorPage(state, state->title(), state->saveLabel(), parent), state_(state) {
  addRow(field(QStringLiteral("Business Name"), state->businessName()));
  addRow(field(QStringLiteral("Primary Contact Name"), state->primaryContactName()));
  ui::TextField* email = field(QStringLiteral("Email Address"), state->email());
  email->setInputKind(ui::InputKind::email);
  ui::TextField* phone = field(QStringLiteral("Phone Number"), state->phone());
  phone->setInputKind(ui::InputKind::phone);
  addPair(email, phone);
  ui::TextField* address = field(QStringLiteral("Billing Address"), state->address());
  address->setLines(3, 3);
  addRow(address);
  ui::TextField* taxId = field(QStringLiteral("GST / Tax ID (optional)"), state->gstTaxId());
  taxId->setHint(QStringLiteral("e.g. GSTIN, VAT No., EIN..."));
  taxId->setLeadingIcon(ui::Icon::receipt);
  addRow(taxId);
  addRow(field(QStringLiteral("Default Payment Terms (e.g., Net 30)"), state->paymentTerms()));
  finish();
}

void AddClientScreen::save() { state_->launch(&AddClientState::_save); }

}  // namespace venquil
