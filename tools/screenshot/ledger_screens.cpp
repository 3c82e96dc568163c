// The ledger's screens: the chart, the account dialog, the journal list and
// the entry editor, over a guest workspace with a small sample chart.
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "backend/embedded/embedded_backend.h"
#include "screens.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "screens/reports/reports_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/menus.h"

namespace venquil::screenshot {
namespace {

// Builds the ledger scenes over one workspace, kept in a temporary folder and shared by them all.
// ledger() creates it on first use and fills it with two companies, a chart, journal entries and
// invoices. working() then chooses the company and the staff role in the shared store, and the
// chart, journal, editor and report builders construct their screens on that store.
// ledgerScreens() returns names, sizes and functions, so nothing is opened until a scene is made.
// The members depend on one another in the order declared, folder, engine, cloud and store, and
// are torn down in reverse, so the folder goes after the engine that writes in it.
struct Ledger {
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("ledger.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
  Company filled;
  Company empty;
  QList<Account> accounts;
};

// The first call fills the workspace and later calls return the same one. The flag goes up before
// the filling starts, so a call that arrives while waitFor runs the event loop gets the workspace
// as it stands instead of starting a second fill.
Ledger& ledger() {
  static Ledger w;
  static bool made = false;
  if (made) return w;
  made = true;
  const QString guest = kGuestEmail.toString();
  w.store.setCurrentUserEmail(guest);
  // waitFor runs an event loop until the task ends, so the company exists before its id is used
  // for the records below. Those records all carry the id of `filled`; `empty` gets none and
  // serves the scenes with nothing to list.
  w.filled = QCoro::waitFor(w.store.createCompany(QStringLiteral("Harbour Supplies"), guest));
  w.empty = QCoro::waitFor(w.store.createCompany(QStringLiteral("Quill & Ledger Studio"), guest));
  // A row's position is used as a number further down: accounts.at(1), line(1, ...) and
  // chooseAccount(1, 1) are written for Harbour Bank Checking. A row put in the middle would shift
  // those numbers, so add new ones at the end.
  const struct {
    const char* code;
    const char* name;
    AccountType type;
  } chart[] = {
      {"1000", "Cash on Hand", AccountType::asset},        {"1010", "Harbour Bank Checking", AccountType::asset},
      {"1200", "Accounts Receivable", AccountType::asset}, {"2000", "Accounts Payable", AccountType::liability},
      {"3000", "Owner's Equity", AccountType::equity},     {"4000", "Chandlery Sales", AccountType::revenue},
      {"6100", "Dock Rent", AccountType::expense},         {"6200", "Fuel", AccountType::expense},
  };
  int n = 0;
  for (const auto& a : chart) {
    // The ids count from 1 while the list counts from 0: the bank has the id acc2 and is
    // accounts.at(1).
    const Account account({.id = QStringLiteral("acc%1").arg(++n),
                           .code = QString::fromUtf8(a.code),
                           .name = QString::fromUtf8(a.name),
                           .type = a.type,
                           .companyId = w.filled.id()});
    QCoro::waitFor(w.store.addAccount(account));
    w.accounts << account;
  }
  // Makes one side of an entry from a chart position and two amounts in cents, so line(1, 1250000,
  // 0) debits the bank 12,500.00. No capture is needed for `w` because it is a static variable.
  const auto line = [](int account, std::int64_t debit, std::int64_t credit) {
    const Account& a = w.accounts.at(account);
    return JournalLine({.accountId = a.id(), .accountName = a.name(), .debitCents = debit, .creditCents = credit});
  };
  // The debits and credits of each entry must be equal. The last one splits its credit: 215000
  // against 200000 for sales and 15000 for the payable account. One entry has no description,
  // which gives the list a row without that text.
  const struct {
    // The day of March 2025, and also the entry's id (je3, je9 and so on), so two entries may not
    // share a day.
    int day;
    const char* description;
    QList<JournalLine> lines;
  } entries[] = {
      {3, "Opening balance", {line(1, 1250000, 0), line(4, 0, 1250000)}},
      {9, "Rope and fenders sold", {line(0, 48550, 0), line(5, 0, 48550)}},
      {12, "", {line(6, 90000, 0), line(1, 0, 90000)}},
      {17, "Fuel for the tender", {line(7, 6420, 0), line(0, 0, 6420)}},
      {21, "Invoice 1042 on account", {line(2, 215000, 0), line(5, 0, 200000), line(3, 0, 15000)}},
  };
  for (const auto& e : entries) {
    (void)QCoro::waitFor(w.store.addJournalEntry(JournalEntry({.id = QStringLiteral("je%1").arg(e.day),
                                                               .companyId = w.filled.id(),
                                                               .date = DateTime::local(2025, 3, e.day),
                                                               .description = QString::fromUtf8(e.description),
                                                               .lines = e.lines})));
  }
  // Invoices for the sales and ageing reports, one in another currency.
  const struct {
    // Two of the invoices carry the same client name, so a report by client has something to add
    // up: 3 x 120.50 and 1 x 860 make 1221.50 before tax. The amount field is stored as 0; the
    // figures are in the single item.
    const char* id;
    const char* client;
    // Used twice: the invoice is dated on this day of February and due on the same day of March,
    // so inv4 runs from 25 February to 25 March. It has to exist in February 2025, which means 28
    // at most.
    int day;
    double qty;
    double rate;
    double tax;
    const char* currency;
    // The euro sign takes several bytes, so the symbol goes through fromUtf8 like the other texts.
    const char* symbol;
  } invoices[] = {
      {"inv1", "Northwind Marina", 4, 3, 120.50, 10, "USD", "$"},
      {"inv2", "Northwind Marina", 18, 1, 860, 10, "USD", "$"},
      {"inv3", "Gull Point Yacht Club", 11, 12, 14.25, 0, "USD", "$"},
      {"inv4", "Brise de Mer SARL", 25, 2, 310, 20, "EUR", "\u20ac"},
  };
  for (const auto& i : invoices) {
    const DateTime date = DateTime::local(2025, 2, i.day);
    QCoro::waitFor(w.store.addInvoice(Invoice({
        .id = QString::fromUtf8(i.id),
        .companyId = w.filled.id(),
        .customerName = QString::fromUtf8(i.client),
        .amount = 0,
        .date = date.toIso8601(),
        .description = QString(),
        .dueDate = DateTime::local(2025, 3, i.day).toIso8601(),
        .items = {InvoiceItem({.name = QStringLiteral("Chandlery"), .qty = i.qty, .rate = i.rate, .taxRate = i.tax})},
        .companyCurrencySnapshot = QString::fromUtf8(i.currency),
        .companyCurrencySymbolSnapshot = QString::fromUtf8(i.symbol),
    })));
  }
  return w;
}

// The sample company (or the empty one), with a staff member of `role` working.
Ledger& working(bool filled, const QString& role) {
  Ledger& w = ledger();
  // The company is set before the staff member, whose companyId is read back from the store's
  // current company. Both settings stay in the shared store until the next call, so a scene must
  // come through here before it builds its screen and cannot rely on what the last one left.
  w.store.setCurrentCompany(filled ? w.filled : w.empty);
  w.store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = w.store.currentCompany()->id(),
                                 .name = QStringLiteral("Corin Halvey"),
                                 .role = role}));
  return w;
}

// The screen is returned without a parent; the caller takes it over by putting it in a frame.
ChartOfAccountsScreen* chart(bool filled, const QString& role) {
  Ledger& w = working(filled, role);
  return new ChartOfAccountsScreen(w.context, w.store);
}

// The account dialog over the chart: a new account, or the bank account.
Screen accountDialog(const QString& name, bool existing, bool readOnly) {
  // The owner role is used for the read-only dialog too: what locks it is the flag passed to the
  // dialog, not the role. The second function runs long after this one has returned, so it holds
  // its two flags by value.
  return {name, QSize(900, 700), [] { return chart(true, QStringLiteral("owner")); },
          [existing, readOnly](QWidget* content) {
            // The cast is unchecked and holds because the function beside it made this very
            // widget. The other scenes with a follow-up step depend on the same pairing.
            auto* screen = static_cast<ChartOfAccountsScreen*>(content);
            const Account bank = ledger().accounts.at(1);
            AccountDialogState* dialog =
                screen->state()->_showAddAccountDialog(existing ? std::optional(bank) : std::nullopt, readOnly);
            // An existing account brings its own texts; a new one is given a name, and a code that
            // no account of the sample chart has.
            if (!existing) {
              dialog->name()->setText(QStringLiteral("Petty Cash"));
              dialog->code()->setText(QStringLiteral("1020"));
            }
          }};
}

// The dialog's look while its save runs.
class SavingAccountDialogState : public AccountDialogState {
 public:
  using AccountDialogState::AccountDialogState;
  // Switches the look on without starting a save, so nothing ends it before the picture is taken.
  void showSaving() { setSaving(true); }
};

// With false the screen stands on the second company, for which no entry was stored.
JournalEntriesScreen* journal(bool filled) {
  Ledger& w = working(filled, QStringLiteral("owner"));
  return new JournalEntriesScreen(w.context, w.store);
}

// Mode 0 gives a new entry that does not balance, 1 one that does, and 2 a stored entry opened
// read-only.
AddJournalEntryScreen* editor(int mode) {
  Ledger& w = working(true, QStringLiteral("owner"));
  if (mode == 2) {
    // last() needs a list that is not empty; working(true, ...) has already made sure that the
    // sample entries are stored.
    const JournalEntry shown = w.store.getJournalEntriesForCompany(w.filled.id()).last();
    return new AddJournalEntryScreen(w.context, w.store, shown, true);
  }
  auto* screen = new AddJournalEntryScreen(w.context, w.store, std::nullopt, false);
  JournalEntryEditorState* state = screen->state();
  // Rows 0 and 1 are filled without an addLine() first, so this counts on a new entry opening with
  // two rows.
  state->description()->setText(QStringLiteral("Dock rent for April"));
  state->pickDate(QDate(2025, 4, 1));
  // In the order of the sample chart, 6 is Dock Rent and 1 further down is the bank.
  state->chooseAccount(0, 6);
  state->debitText(0)->setText(QStringLiteral("900"));
  state->chooseAccount(1, 1);
  // In mode 1 the credit of 900.00 meets the debit of 900, written differently but equal. In mode
  // 0 it is 850 here and 25 on a third row, 875 together, which leaves the entry 25 short. That
  // third row is given no account.
  state->creditText(1)->setText(mode == 1 ? QStringLiteral("900.00") : QStringLiteral("850"));
  if (mode == 0) {
    state->addLine();
    state->creditText(2)->setText(QStringLiteral("25"));
  }
  return screen;
}

// A report of the sample company over its first quarter of 2025.
ReportsScreen* reportsPage(ReportKind kind) {
  Ledger& w = working(true, QStringLiteral("manager"));
  auto* screen = new ReportsScreen(w.context, w.store, nullptr);
  // The range has to cover the sample data: the invoices are dated in February and the entries in
  // March 2025.
  screen->state()->setCustomRange(QDate(2025, 1, 1), QDate(2025, 3, 31));
  screen->state()->setKind(kind);
  // The ledger report is about one account, here the bank. Its sample lines are 12,500.00 in on 3
  // March and 900.00 out on 12 March, which leaves 11,600.00.
  if (kind == ReportKind::accountLedger) screen->state()->setAccount(w.accounts.at(1).id());
  return screen;
}

}  // namespace

// The first field names the picture and selects the scene on the command line, so it must be
// unique or one picture would overwrite another. The optional last function runs once the widget
// has been shown and laid out.
QList<Screen> ledgerScreens() {
  return {
      {QStringLiteral("reports-profit-loss"), QSize(1000, 700), [] { return reportsPage(ReportKind::profitAndLoss); }},
      {QStringLiteral("reports-balance-sheet"), QSize(1000, 800), [] { return reportsPage(ReportKind::balanceSheet); }},
      {QStringLiteral("reports-trial-balance"), QSize(1000, 700), [] { return reportsPage(ReportKind::trialBalance); }},
      {QStringLiteral("reports-ledger"), QSize(1000, 600), [] { return reportsPage(ReportKind::accountLedger); }},
      {QStringLiteral("reports-journal"), QSize(1000, 700), [] { return reportsPage(ReportKind::journal); }},
      {QStringLiteral("reports-sales"), QSize(1000, 500), [] { return reportsPage(ReportKind::salesByClient); }},
      {QStringLiteral("reports-ageing"), QSize(1000, 500), [] { return reportsPage(ReportKind::receivablesAgeing); }},
      {QStringLiteral("chart"), QSize(900, 900), [] { return chart(true, QStringLiteral("owner")); }},
      {QStringLiteral("chart-empty"), QSize(900, 500), [] { return chart(false, QStringLiteral("admin")); }},
      {QStringLiteral("chart-staff"), QSize(900, 900), [] { return chart(true, QStringLiteral("manager")); }},
      {QStringLiteral("chart-narrow"), QSize(420, 900), [] { return chart(true, QStringLiteral("owner")); }},
      {QStringLiteral("chart-menu"), QSize(900, 600), [] { return chart(true, QStringLiteral("owner")); },
       [](QWidget* content) {
         auto* screen = static_cast<ChartOfAccountsScreen*>(content);
         // The same row number goes to the model here and to openMenu() below; change both
         // together, or the menu would open beside a different row.
         const QRect row = screen->list()->visualRect(screen->model()->index(2));
         // visualRect() is in the coordinates of the viewport, so the viewport does the mapping to
         // the screen. Subtracting (120, -40) moves the point 120 pixels left of the row's right
         // edge and 40 down.
         screen->openMenu(2, screen->list()->viewport()->mapToGlobal(row.topRight() - QPoint(120, -40)));
       }},
      accountDialog(QStringLiteral("account-add"), false, false),
      accountDialog(QStringLiteral("account-edit"), true, false),
      accountDialog(QStringLiteral("account-view"), true, true),
      {QStringLiteral("account-saving"), QSize(900, 700), [] { return chart(true, QStringLiteral("owner")); },
       [](QWidget* content) {
         auto* screen = static_cast<ChartOfAccountsScreen*>(content);
         auto* state = new SavingAccountDialogState(*screen->state(), std::nullopt, false);
         auto* dialog = new AccountDialog(state, screen);
         // Set before the dialog opens, so it is in its saving look from the first paint.
         state->showSaving();
         dialog->open();
       }},
      {QStringLiteral("account-dropdown"), QSize(900, 700), [] { return chart(true, QStringLiteral("owner")); },
       [](QWidget* content) {
         auto* screen = static_cast<ChartOfAccountsScreen*>(content);
         (void)screen->state()->_showAddAccountDialog(ledger().accounts.at(1), false);
         // Handles the dialog's pending show and layout events, so that the drop-down has its
         // place before its menu opens beside it.
         QCoreApplication::processEvents();
         // The search starts at the window, takes the first drop-down it meets and gives null if
         // there is none; the picture then shows the dialog without a menu.
         if (auto* category = content->window()->findChild<ui::DropDown*>()) category->openMenu();
       }},
      {QStringLiteral("chart-delete-confirm"), QSize(900, 700), [] { return chart(true, QStringLiteral("owner")); },
       [](QWidget* content) {
         // The question is put up directly and no account is deleted. The account name in the text
         // is typed by hand, so it must be changed here too if the sample chart changes.
         const Route question = routes::Confirm{
             .title = QStringLiteral("Delete Account?"),
             .text = QStringLiteral("Are you sure you want to delete \"Harbour Bank Checking\"? This may affect "
                                    "ledger balances."),
             .confirmLabel = QStringLiteral("Delete"),
             .destructive = true,
         };
         showRouteDialog(content, question, ledger().context);
       }},
      {QStringLiteral("journal-empty"), QSize(900, 500), [] { return journal(false); }},
      {QStringLiteral("journal"), QSize(900, 700), [] { return journal(true); }},
      {QStringLiteral("journal-unfolded"), QSize(900, 700), [] { return journal(true); },
       [](QWidget* content) {
         auto* screen = static_cast<JournalEntriesScreen*>(content);
         // Unfolds the first and third entries and leaves the one between them closed, so both
         // looks are in one picture.
         screen->list()->expand(screen->model()->index(0, 0));
         screen->list()->expand(screen->model()->index(2, 0));
       }},
      {QStringLiteral("editor-unbalanced"), QSize(900, 760), [] { return editor(0); }},
      {QStringLiteral("editor-balanced"), QSize(900, 760), [] { return editor(1); }},
      {QStringLiteral("editor-view"), QSize(900, 760), [] { return editor(2); }},
      {QStringLiteral("editor-not-a-number"), QSize(900, 760), [] { return editor(1); },
       [](QWidget* content) {
         JournalEntryEditorState* state = static_cast<AddJournalEntryScreen*>(content)->state();
         // The balanced entry already uses rows 0 and 1, so the added one is row 2.
         state->addLine();
         state->chooseAccount(2, 2);
         state->debitText(2)->setText(QStringLiteral("1,5"));
         // The text was set by code and nobody leaves the field, so the check of this row is asked
         // for outright.
         state->checkAmounts(2);
       }},
  };
}

}  // namespace venquil::screenshot
