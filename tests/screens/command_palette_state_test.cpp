// The command palette's matching, its role filtering and its recent choices.
#include <gtest/gtest.h>

#include <functional>

#include "ledger_fixture.h"
#include "screens/palette/command_palette_state.h"

namespace venquil {
namespace {

using test::await;
using Kind = CommandPaletteState::Kind;

// Puts the word birch into a client, a catalog item, an invoice and a journal entry, so one query
// can show the order of the kinds and what a role does not get to see.
class CommandPaletteTest : public test::LedgerFixture {
 protected:
  // The base prepares the company and its accounts first; the records below are added to that
  // company.
  void SetUp() override {
    LedgerFixture::SetUp();
    // The second name has accents so that a query typed without them can be tried against it.
    for (const auto& [id, name, email] :
         {std::tuple{"k1", "Birch Traders", "cy@birch.test"}, std::tuple{"k2", "Café Núñez", "jose@nunez.es"}}) {
      await(store.addClient(Client({.id = QString::fromUtf8(id),
                                    .companyId = company.id(),
                                    .businessName = QString::fromUtf8(name),
                                    .email = QString::fromUtf8(email)})));
    }
    await(store.addCatalogItem(CatalogItem({.id = QStringLiteral("i1"),
                                            .companyId = company.id(),
                                            .name = QStringLiteral("Birch plank"),
                                            .sku = QStringLiteral("BP-7")})));
    // No invoice number is given here. The case that types inv-0001 relies on the store giving the
    // first invoice its number as it is added.
    await(store.addInvoice(Invoice({.id = QStringLiteral("inv1"),
                                    .companyId = company.id(),
                                    .customerName = QStringLiteral("Birch Traders"),
                                    .amount = 42,
                                    .date = QStringLiteral("2025-03-05T00:00:00.000")})));
    await(
        store.addJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Birch rent"))));
  }

  // The flag after the subtitle marks an action as one for admins, which here is New Client alone.
  // Running an action just writes its id into ran.
  QList<CommandPaletteState::Action> actions() {
    // The inner function keeps the pointer and not a copy of the text. That works because the ids
    // passed in are string literals, which live as long as the program.
    const auto note = [this](const char* what) { return [this, what] { ran.append(QString::fromUtf8(what)); }; };
    return {{QStringLiteral("new-invoice"), QStringLiteral("New Invoice"), QStringLiteral("Invoices"), false,
             note("new-invoice")},
            {QStringLiteral("new-client"), QStringLiteral("New Client"), QStringLiteral("Clients"), true,
             note("new-client")},
            {QStringLiteral("lock"), QStringLiteral("Lock"), QStringLiteral("Back to the staff login"), false,
             note("lock")}};
  }

  // Puts the kind's number before the title, as in row() below. Without it the client and the
  // invoice, both titled Birch Traders, could not be told apart.
  static QStringList titles(const CommandPaletteState& palette) {
    QStringList shown;
    for (const CommandPaletteState::Result& result : palette.results())
      shown.append(QString::number(static_cast<int>(result.kind)) + QLatin1Char(' ') + result.title);
    return shown;
  }
  static QString row(Kind kind, const char* title) {
    return QString::number(static_cast<int>(kind)) + QLatin1Char(' ') + QString::fromUtf8(title);
  }

  // Kept by the fixture and not by a palette, so a palette opened later sees what was chosen in an
  // earlier one.
  PaletteRecents recents;
  // Made with the fixture, before SetUp adds any record, so it has to take up the later additions
  // for the cases to find them.
  PaletteIndex index{store};
  QStringList ran;
  QList<QString> accountsOpened;
};

TEST_F(CommandPaletteTest, FindsRecordsOfEveryKindAndTheActionsARoleAllows) {
  struct Case {
    const char* role;
    const char* typed;
    QStringList shown;
  };
  // With nothing typed only actions are listed, no records. The kinds come in a fixed order,
  // client, item, invoice, entry, and NUNEZ finds Núñez, so neither case nor accents matter.
  const Case cases[] = {
      {"owner", "", {row(Kind::action, "New Invoice"), row(Kind::action, "New Client"), row(Kind::action, "Lock")}},
      {"owner",
       "birch",
       {row(Kind::client, "Birch Traders"), row(Kind::item, "Birch plank"), row(Kind::invoice, "Birch Traders"),
        row(Kind::entry, "Birch rent")}},
      {"owner", "NUNEZ", {row(Kind::client, "Café Núñez")}},
      {"owner", "bp-7", {row(Kind::item, "Birch plank")}},
      {"owner", "4000", {row(Kind::account, "Sales")}},  // an account by its code
      {"owner", "new", {row(Kind::action, "New Invoice"), row(Kind::action, "New Client")}},
      {"owner", "2025-03", {row(Kind::invoice, "Birch Traders")}},
      {"owner", "inv-0001", {row(Kind::invoice, "Birch Traders")}},  // by the number it was given
      // An ordinary member: no admin-only action, and no invoice it could not open.
      {"staff", "", {row(Kind::action, "New Invoice"), row(Kind::action, "Lock")}},
      {"staff",
       "birch",
       {row(Kind::client, "Birch Traders"), row(Kind::item, "Birch plank"), row(Kind::entry, "Birch rent")}},
      {"staff", "new", {row(Kind::action, "New Invoice")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + c.typed);
    logIn(QString::fromUtf8(c.role));
    // Opened after the login, on the index shared by all the cases: what a role may not see is
    // left out by the palette and not by the index.
    CommandPaletteState palette(context, store, actions(), recents, index);
    palette.setOpenAccount([this](const Account& account) { accountsOpened.append(account.id()); });
    palette.setQuery(QString::fromUtf8(c.typed));
    EXPECT_EQ(titles(palette), c.shown);
  }
}

// The steps build on each other: the choices made in the first palette decide the order in the
// second.
TEST_F(CommandPaletteTest, ChoosingOpensTheRecordOrDoesTheActionAndComesFirstNextTime) {
  CommandPaletteState palette(context, store, actions(), recents, index);
  palette.setOpenAccount([this](const Account& account) { accountsOpened.append(account.id()); });
  int done = 0;
  QObject::connect(&palette, &CommandPaletteState::done, [&] { ++done; });
  palette.setQuery(QStringLiteral("birch"));
  // Counts from 0 in the shown results, which for birch are client, item, invoice, entry.
  palette.choose(2);  // the invoice
  ASSERT_EQ(context.navigations.size(), 1u);
  const auto* editor = std::get_if<routes::InvoiceEditor>(&context.navigations[0].route);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->invoice->id(), QStringLiteral("inv1"));
  palette.setQuery(QStringLiteral("sales"));
  palette.choose(0);
  // An account is handed to the function set above and adds no navigation, as the count of two
  // further down confirms.
  EXPECT_EQ(accountsOpened, QStringList{QStringLiteral("a3")});
  palette.setQuery(QStringLiteral("lock"));
  palette.choose(0);
  EXPECT_EQ(ran, QStringList{QStringLiteral("lock")});
  // Three choices were real, so done has been sent three times; a place past the end neither sends
  // it nor opens anything.
  palette.choose(7);  // outside the list: nothing
  EXPECT_EQ(done, 3);

  // The choices come first, latest first, where they match.
  CommandPaletteState again(context, store, actions(), recents, index);
  again.setOpenAccount([](const Account&) {});
  // Lock was chosen last, so with nothing typed it moves from third place to first.
  EXPECT_EQ(titles(again).first(), row(Kind::action, "Lock"));
  again.setQuery(QStringLiteral("birch"));
  EXPECT_EQ(titles(again).first(), row(Kind::invoice, "Birch Traders"));
  // Still four results: the invoice has moved ahead of the client and is not listed a second time.
  EXPECT_EQ(titles(again).size(), 4);

  // An ordinary member opens a client only to look at it.
  logIn(QStringLiteral("staff"));
  CommandPaletteState member(context, store, actions(), recents, index);
  member.setQuery(QStringLiteral("nunez"));
  member.choose(0);
  // The invoice editor opened earlier and now the client.
  ASSERT_EQ(context.navigations.size(), 2u);
  const auto* client = std::get_if<routes::ClientEditor>(&context.navigations[1].route);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->readOnly);
}

// Compares a palette that stays open through all the changes with one built from scratch after
// each of them; the two must show the same rows in the same order.
TEST_F(CommandPaletteTest, AnOpenPaletteFollowsEachChangeAsAPaletteOpenedAfterItWould) {
  const auto openAccount = [](const Account&) {};
  CommandPaletteState open(context, store, actions(), recents, index);
  open.setOpenAccount(openAccount);
  // Builds an index of its own from the store as it stands now, so the result owes nothing to how
  // the shared index was kept up to date. The recents are the same for both palettes.
  const auto freshResults = [&](const QString& typed) {
    PaletteIndex fresh(store);
    CommandPaletteState palette(context, store, actions(), recents, fresh);
    palette.setOpenAccount(openAccount);
    palette.setQuery(typed);
    return titles(palette);
  };
  const auto client = [this](const QString& id, const QString& name, const QString& companyId) {
    return Client({.id = id, .companyId = companyId, .businessName = name});
  };
  // The steps run in this order on one store and are not undone, so each starts from what the
  // earlier ones left.
  const struct {
    const char* what;
    const char* typed;  // typed before the change
    std::function<void()> change;
  } steps[] = {
      {"a client added", "birch",
       [&] { await(store.addClient(client(QStringLiteral("k3"), QStringLiteral("Birch & Sons"), company.id()))); }},
      {"a client renamed", "traders",
       [&] {
         EXPECT_FALSE(await(store.updateClient(QStringLiteral("k1"), {.businessName = QStringLiteral("Alder Traders")}))
                          .has_value());
       }},
      {"a product deleted", "birch",
       [&] { EXPECT_FALSE(await(store.deleteCatalogItem(QStringLiteral("i1"))).has_value()); }},
      {"an entry changed", "rent",
       [&] {
         EXPECT_FALSE(await(store.updateJournalEntry(
                                entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Alder rent"))))
                          .has_value());
       }},
      {"another company's client", "birch",
       [&] {
         await(store.addClient(client(QStringLiteral("k9"), QStringLiteral("Birch abroad"), QStringLiteral("c2"))));
       }},
      {"many at once", "elm 7",
       [&] {
         // All eighty are added before queued calls are delivered once, so the open palette has to
         // cope with many changes in one go.
         for (int i = 0; i < 80; ++i)
           await(store.addClient(client(QStringLiteral("m%1").arg(i), QStringLiteral("Elm %1").arg(i), company.id())));
       }},
      {"another currency symbol", "£42",
       [&] {
         // Starts from the open company's fields and changes just the symbol, so the records still
         // belong to it. The invoice of 42 must then be found by its amount with the new sign.
         Company::Fields pounds = company.fields();
         pounds.currencySymbol = QStringLiteral("£");
         store.setCurrentCompany(Company(pounds));
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const QString typed = QString::fromUtf8(step.typed);
    // The text is typed before the change and not again after it, so the open palette must bring
    // its results up to date by itself.
    open.setQuery(typed);
    const QStringList before = titles(open);
    step.change();
    test::deliverQueued();
    EXPECT_EQ(titles(open), freshResults(typed));
    // Another company's client changes nothing; every other step does.
    if (std::string_view(step.what) != "another company's client") {
      // Shows that the step had an effect; otherwise the comparison above could pass with two
      // lists that never changed.
      EXPECT_NE(titles(open), before);
    }
  }
}

}  // namespace
}  // namespace venquil
