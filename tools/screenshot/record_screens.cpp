// The client directory, the catalog and their editors, for the screenshots:
// a guest workspace of its own with a company, some clients and items, shown
// to an owner or to a member without admin rights.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "backend/embedded/embedded_backend.h"
#include "core/coro_rules.h"
#include "screens.h"
#include "screens/palette/command_palette.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/buttons.h"
#include "ui/menus.h"
#include "ui/text_field.h"

namespace venquil::screenshot {
namespace {

// Builds the client and catalog scenes over one workspace in a temporary folder, separate from the
// ledger's. Each scene's builder goes through records(), which sets the staff member, switches
// between the filled and the empty company and stores the sample records the first time they are
// wanted. The writes are coroutines, and settle() runs each to its end before the next begins.
// recordScreens() pairs the builders with an optional step that acts on the shown widget. A scene
// is built once for each theme, so records() has to give the same result however often it is
// called.
const QString kCompanyId = QStringLiteral("c1");

// Takes the task by value, so it lives in this coroutine until it has finished. The flag belongs
// to the caller, which must stay until it is set; settle() does, as it waits for just that.
template <typename T>
QCoro::Task<> markDone(QCoro::Task<T> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

// One write at a time, each to its end: the workspace is filled before the
// first picture, and writes of the guest's backup never overlap.
template <typename T>
void settle(QCoro::Task<T> task) {
  bool done = false;
  coro::detach(markDone(std::move(task), &done));
  // Sleeps until an event arrives instead of spinning. A task that ended without ever suspending
  // has set the flag already, and the loop is skipped.
  while (!done)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The members are built in the order they are declared, each from the ones before it, and all of
// them before the constructor's body runs, so the body can use the store. Teardown runs in
// reverse, with the folder last.
struct Records {
  Records() {
    store.setCurrentUserEmail(kGuestEmail.toString());
    store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Harbour Supplies")}));
  }
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("records.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
  // Tells which company the last call asked for. It starts false although the constructor has set
  // the sample company, which has no records yet and so passes for an empty one.
  bool filled = false;
};

Records& records(bool admin, bool filled) {
  static Records r;
  // Set before any early return, because the role can change while the company stays the same, as
  // between the menu scenes for an admin and for staff.
  r.store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = kCompanyId,
                                 .name = QStringLiteral("Corin Halvey"),
                                 .role = admin ? QStringLiteral("owner") : QStringLiteral("Staff")}));
  // Nothing to switch. A first call that asks for the empty state ends here, on the sample company
  // before it has been filled.
  if (filled == r.filled) return r;
  r.filled = filled;
  if (!filled) {
    // Only the lists in memory matter here.
    r.store.setCurrentCompany(Company({.id = QStringLiteral("c-empty"), .name = QStringLiteral("Empty")}));
    return r;
  }
  r.store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Harbour Supplies")}));
  // The records outlast a visit to the empty company. Without this check, coming back would add
  // them all again under the same ids.
  if (!r.store.getClientsForCompany(kCompanyId).isEmpty()) return r;
  // The last name is blank and is trimmed to an empty string below, which gives a client known by
  // its contact alone. The names are not in alphabetical order here.
  const struct {
    const char* name;
    const char* contact;
    const char* email;
  } people[] = {
      {"Birch & Sons", "Cy Dale", "cy@birchsons.example"},
      {"Northwind Outfitters", "Mara Stenlund", "mara@northwind.example"},
      {"Quayside Café", "Tobias Reyne", "orders@quayside.example"},
      {"Alder Timber Co.", "Ines Marlow", "ines@aldertimber.example"},
      {"   ", "Unnamed contact", "someone@example.com"},
  };
  int n = 0;
  for (const auto& p : people) {
    settle(r.store.addClient(Client({.id = QStringLiteral("client%1").arg(++n),
                                     .companyId = kCompanyId,
                                     .businessName = QString::fromUtf8(p.name).trimmed(),
                                     .primaryContactName = QString::fromUtf8(p.contact),
                                     .email = QString::fromUtf8(p.email),
                                     .phone = QStringLiteral("+1 555 0100"),
                                     .address = QStringLiteral("12 Wharf Road\nPort Ellis"),
                                     .paymentTerms = QStringLiteral("Net 30"),
                                     .gstTaxId = QStringLiteral("EIN 12-3456789")})));
  }
  // The rows cover odd cases as well: items without a sku, a price with three decimals, a tax rate
  // of 12.5, zero tax and a negative price.
  const struct {
    const char* name;
    const char* sku;
    double price;
    double tax;
  } goods[] = {
      {"Galvanised Bolt M8", "BLT-M8", 12.5, 18},
      {"Rope, 10 m coil", "", 24.0, 5},
      {"Installation (per hour)", "SVC-1", 85.0, 0},
      {"Deck Cleat", "CLT-200", 1234.567, 12.5},
      {"Refund adjustment", "", -3.0, 0},
  };
  // Starts again so that the items count from item1; their ids have a prefix of their own and
  // cannot clash with those of the clients.
  n = 0;
  for (const auto& g : goods) {
    settle(r.store.addCatalogItem(CatalogItem({.id = QStringLiteral("item%1").arg(++n),
                                               .companyId = kCompanyId,
                                               .name = QString::fromUtf8(g.name),
                                               .description = QStringLiteral("Stocked at the harbour store."),
                                               .sku = QString::fromUtf8(g.sku),
                                               .unitPrice = g.price,
                                               .defaultTaxRate = g.tax})));
  }
  return r;
}

// Goes through the base class that the client and product pages have in common, so one step serves
// both. The cast is unchecked: pair it with those list pages alone.
void openMenu(QWidget* page) { static_cast<RecordListPage*>(page)->openRowMenu(1); }

void filterTo(QWidget* page, const QString& typed) { static_cast<ListPage*>(page)->filterField()->setText(typed); }

// The palette over the clients, a few letters typed.
void openPalette(QWidget* page) {
  Records& r = records(true, true);
  // These two outlive the palette, which is built anew for each theme. The index is created after
  // the workspace whose store it is given, so it is also destroyed before it.
  static PaletteRecents recents;
  static PaletteIndex index(r.store);
  // Two sample commands whose last field is left empty, as no scene chooses one.
  QList<CommandPaletteState::Action> actions{
      {QStringLiteral("new-invoice"), QStringLiteral("New Invoice"), QStringLiteral("Invoices"), false, {}},
      {QStringLiteral("area-1"), QStringLiteral("Go to Clients"), QStringLiteral("Ctrl+2"), false, {}},
  };
  auto* palette =
      new CommandPalette(new CommandPaletteState(r.context, r.store, std::move(actions), recents, index), page);
  palette->open();
  // Typed after the palette is open, as a user would. The letters begin the name of Alder Timber
  // Co. and also occur in Galvanised Bolt M8.
  palette->field()->setText(QStringLiteral("al"));
}

// click() takes the same path as a real press. On a blank editor it brings out the look for
// missing required fields.
void pressSave(QWidget* page) { static_cast<RecordEditorPage*>(page)->saveButton()->click(); }

// A price and a tax that do not read as numbers, then a save.
void saveNotANumber(QWidget* page) {
  auto* editor = static_cast<AddCatalogItemScreen*>(page);
  AddCatalogItemState* state = editor->state();
  // The name is filled in so that a missing one does not add its own complaint to the picture; the
  // comma and the percent sign are what should fail to read.
  state->name()->setText(QStringLiteral("Deck paint"));
  state->unitPrice()->setText(QStringLiteral("4,99"));
  state->defaultTax()->setText(QStringLiteral("18%"));
  pressSave(page);
}

// Puts just the button in its busy state. No save is started, so nothing ends that state before
// the picture is taken.
void showSaving(QWidget* page) {
  ui::Button* save = static_cast<RecordEditorPage*>(page)->saveButton();
  save->setBusy(true);
  save->setEnabled(false);
}

// Without a given client the editor opens for a new one. Otherwise it takes the first in the
// store's list, and value(0) would give a default client, not an error, if that list were empty.
QWidget* clientEditor(bool given, bool readOnly) {
  Records& r = records(true, true);
  const std::optional<Client> client =
      given ? std::optional(r.store.getClientsForCompany(kCompanyId).value(0)) : std::nullopt;
  return new AddClientScreen(r.context, r.store, client, readOnly);
}

// Works like clientEditor(), with the first catalog item of the store.
QWidget* itemEditor(bool given, bool readOnly) {
  Records& r = records(true, true);
  const std::optional<CatalogItem> item =
      given ? std::optional(r.store.getCatalogItemsForCompany(kCompanyId).value(0)) : std::nullopt;
  return new AddCatalogItemScreen(r.context, r.store, item, readOnly);
}

}  // namespace

QList<Screen> recordScreens() {
  const QSize page(900, 700);
  // The outer call runs while the list is being put together and merely keeps the two flags, by
  // value. The inner function runs when the scene is made, so the workspace is opened and switched
  // at that point and not before.
  const auto clients = [](bool admin, bool filled) {
    return [admin, filled]() -> QWidget* {
      Records& r = records(admin, filled);
      return new ClientsScreen(r.context, r.store);
    };
  };
  const auto items = [](bool admin, bool filled) {
    return [admin, filled]() -> QWidget* {
      Records& r = records(admin, filled);
      return new InventoryScreen(r.context, r.store);
    };
  };
  // The scenes may run in any order or singly, since each sets its own state. In a full run,
  // clients-empty comes before the records are stored, while products-empty has to switch to the
  // other company and the scene after it back again.
  return {
      {QStringLiteral("clients-empty"), page, clients(true, false)},
      {QStringLiteral("clients"), page, clients(true, true)},
      {QStringLiteral("clients-narrow"), QSize(400, 700), clients(true, true)},
      {QStringLiteral("clients-filtered"), page, clients(true, true),
       [](QWidget* p) { filterTo(p, QStringLiteral("CAFE")); }},
      {QStringLiteral("clients-no-matches"), page, clients(true, true),
       [](QWidget* p) { filterTo(p, QStringLiteral("zebra")); }},
      {QStringLiteral("palette"), page, clients(true, true), openPalette},
      {QStringLiteral("clients-menu-admin"), page, clients(true, true), openMenu},
      {QStringLiteral("clients-menu-staff"), page, clients(false, true), openMenu},
      {QStringLiteral("products-empty"), page, items(true, false)},
      {QStringLiteral("products"), page, items(true, true)},
      {QStringLiteral("products-menu-admin"), page, items(true, true), openMenu},
      {QStringLiteral("products-menu-staff"), page, items(false, true), openMenu},
      {QStringLiteral("client-add"), page, [] { return clientEditor(false, false); }},
      {QStringLiteral("client-edit"), page, [] { return clientEditor(true, false); }},
      {QStringLiteral("client-view"), page, [] { return clientEditor(true, true); }},
      {QStringLiteral("client-required"), page, [] { return clientEditor(false, false); }, pressSave},
      {QStringLiteral("client-saving"), page, [] { return clientEditor(true, false); }, showSaving},
      {QStringLiteral("product-add"), page, [] { return itemEditor(false, false); }},
      {QStringLiteral("product-edit"), page, [] { return itemEditor(true, false); }},
      {QStringLiteral("product-view"), page, [] { return itemEditor(true, true); }},
      {QStringLiteral("product-required"), page, [] { return itemEditor(false, false); }, pressSave},
      {QStringLiteral("product-saving"), page, [] { return itemEditor(true, false); }, showSaving},
      {QStringLiteral("product-not-a-number"), page, [] { return itemEditor(false, false); }, saveNotANumber},
  };
}

}  // namespace venquil::screenshot
