// The invoice editor and the invoices page on their states, with a recording
// context over the store: no window needed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <functional>
#include <initializer_list>

#include "core/date_time.h"
#include "screens/invoices/add_invoice_state.h"
#include "screens/invoices/dashboard_page_state.h"
#include "screens/invoices/payment_dialog_state.h"
#include "support/async.h"
#include "support/print.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using Kind = test::RecordingContext::Kind;

// Runs the states behind the invoice editor, the invoices page and the payment dialog over a faked
// store, and checks their texts, the records they store and the navigations, notices and database
// calls they cause. The clock stands at this one instant, so default dates and the id of a new
// invoice can be compared exactly. Records are mostly seeded through the store, and the states
// read the company, the staff member and the lists from it as the tests change them. Answers to
// dialogs are queued in the recording context before the call that asks. Most calls are awaited to
// their end, while undo returns at once and needs the event loop turned.
constexpr std::int64_t kNow = 1'741'171'391'123;
const QString kCompanyId = QStringLiteral("c1");

// Reads the bytes as UTF-8, so table rows can hold signs such as the euro in plain literals.
QString str(const char* text) { return QString::fromUtf8(text); }
QStringList strs(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts)
    list << str(text);
  return list;
}

// A coroutine that ends without suspending. The PDF test returns it where printing would go, so
// awaiting it costs nothing.
QCoro::Task<> nothingToWaitFor() { co_return; }

// Turns the event loop until `done` holds, for at most five seconds.
template <typename Done>
bool waitUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  // Each turn handles events for about 10 ms at most, so a busy queue cannot hold up the look at
  // the condition or the clock.
  while (!done() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so a condition met in the last turn counts and a timeout gives
  // false.
  return done();
}

// What the program's clock reads as a local wall-clock value, `plusMs` later.
QString localIso(std::int64_t plusMs = 0) {
  // Goes through the machine's own time zone, because the dates compared with it are wall-clock
  // texts without a zone. The tests then do not depend on where they run.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(kNow + plusMs).toLocalTime();
  return at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Sets up a store with one company and a logged-in owner. The helpers below add clients, items and
// invoices to it, type into an editor as a user would, and read the last navigation.
class InvoiceStatesTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentCompany(company());
    // An owner has full rights, so the tests about refusals switch the role themselves.
    actAs(QStringLiteral("owner"));
  }

  // The currency code is EUR while the symbol is "$", so an amount's text shows that the symbol is
  // used. The phone is empty and the tax id absent, two cases the company card treats differently.
  static Company company(const QString& symbol = QStringLiteral("$")) {
    return Company({.id = kCompanyId,
                    .name = QStringLiteral("Harbour Supplies"),
                    .ownerEmail = QStringLiteral("ann@example.com"),
                    .logoPath = QStringLiteral("assets/logo.png"),
                    .address = QStringLiteral("1 Quay"),
                    .phone = QStringLiteral(""),
                    .currency = QStringLiteral("EUR"),
                    .currencySymbol = symbol,
                    .customTerms = QStringLiteral("Pay promptly"),
                    .taxId = std::nullopt});
  }

  // Replaces the logged-in staff member. Rights are looked up when an action runs, so a test may
  // switch roles under an open editor or page. Another `id` with the same role counts as a
  // different person, which undo takes into account.
  void actAs(const QString& role, const QString& id = QStringLiteral("s1")) {
    store.setCurrentStaff(Staff({.id = id,
                                 .companyId = kCompanyId,
                                 .name = QStringLiteral("Ann"),
                                 .role = role,
                                 .pin = QStringLiteral("1234")}));
  }

  Client addClient(const QString& name, const QString& terms) {
    const Client client({.id = QStringLiteral("client") + name,
                         .companyId = kCompanyId,
                         .businessName = name,
                         .primaryContactName = QStringLiteral("Bo"),
                         .email = name.toLower() + QStringLiteral("@example.com"),
                         .phone = QStringLiteral("555 0100"),
                         .address = QStringLiteral("2 Lane"),
                         .paymentTerms = terms});
    // addClient answers with an error or nothing, so an empty optional means that the client was
    // stored.
    EXPECT_FALSE(await(store.addClient(client)).has_value());
    return client;
  }
  // The id comes from the name here too, so names must differ within a test.
  CatalogItem addItem(const QString& name, const QString& sku, double price, double tax) {
    const CatalogItem item({.id = QStringLiteral("item") + name,
                            .companyId = kCompanyId,
                            .name = name,
                            .description = name + QStringLiteral(" (each)"),
                            .sku = sku,
                            .unitPrice = price,
                            .defaultTaxRate = tax});
    await(store.addCatalogItem(item));
    return item;
  }
  // The default amount matches the one line: 2 x 10 is 20, and 5 % tax makes 21. Nothing
  // recomputes it, so a test can pass another amount, such as 12.345, with the same line.
  Invoice addInvoice(const QString& id, const QString& customer, double amount = 21) {
    const Invoice invoice(
        {.id = id,
         .companyId = kCompanyId,
         .customerName = customer,
         .amount = amount,
         .date = QStringLiteral("2025-03-05T14:20:00.000"),
         .description = QStringLiteral("Consulting"),
         .items = {InvoiceItem({.name = QStringLiteral("Hours"), .qty = 2, .rate = 10, .taxRate = 5})}});
    await(store.addInvoice(invoice));
    // As stored: with the number it was given.
    return store.allInvoices().last();
  }

  // Picks the first client whose name contains `typed`.
  static void pick(AddInvoiceState& editor, const QString& typed) {
    // The suggestions have to be asked for first, because pickClient takes a position among them.
    // A failed assertion here ends this helper, not the test that called it.
    ASSERT_FALSE(editor.clientSuggestions(typed).isEmpty()) << typed.toStdString();
    editor.pickClient(0);
  }
  // Types `text` into a field one character at a time, as a user does.
  static void typeInto(ui::TextController* field, const QString& text) {
    // After the clearing come all the beginnings of the text: "4.99" is set as "4", "4.", "4.9"
    // and "4.99". The state thus sees the half-typed forms as well. An empty text leaves the field
    // cleared.
    field->clear();
    for (qsizetype i = 1; i <= text.size(); ++i)
      field->setText(text.left(i));
  }
  // Types the three numbers without settling them, so the fields keep the text as given until
  // something calls settleNumbers or saves.
  static void setLine(AddInvoiceState& editor, int row, const QString& qty, const QString& rate, const QString& tax) {
    typeInto(editor.qtyText(row), qty);
    typeInto(editor.rateText(row), rate);
    typeInto(editor.taxText(row), tax);
  }

  // True if the latest navigation closed the page with exactly this answer. Comparing as QVariant
  // keeps a pop without any result apart from a pop with false.
  [[nodiscard]] bool popped(bool result) const {
    return !context.navigations.empty() && context.navigations.back().kind == Kind::pop &&
           context.navigations.back().result == QVariant(result);
  }

  test::RecordingContext context;
  // Holds the program's time at kNow, which also gives the digits of a new invoice's id.
  test::TestClock clock{kNow};
};

// ---- the editor ----

TEST_F(InvoiceStatesTest, NewInvoiceOpensBlankDueOnReceiptAndWithTheCompanyCard) {
  // No invoice given means a new one; the same class edits when it gets one.
  AddInvoiceState editor(context, store, std::nullopt);
  EXPECT_EQ(editor.title(), QStringLiteral("Add New Invoice"));
  EXPECT_EQ(editor.saveLabel(), QStringLiteral("Create Invoice"));
  EXPECT_EQ(editor.invoiceNumberText(), QStringLiteral("Numbered when saved"));
  ASSERT_EQ(editor.lineCount(), 1);
  // A blank line already has quantity 1; its other values are defaults, and the number fields show
  // them in plain form with one decimal.
  EXPECT_EQ(editor.lines()[0], InvoiceItem({.qty = 1}));
  EXPECT_EQ(editor.qtyText(0)->text(), QStringLiteral("1.0"));
  EXPECT_EQ(editor.rateText(0)->text(), QStringLiteral("0.0"));
  EXPECT_EQ(editor.taxText(0)->text(), QStringLiteral("0.0"));
  EXPECT_EQ(editor.terms()->text(), QStringLiteral("Due on Receipt"));
  EXPECT_EQ(editor.invoiceDate().toIso8601(), localIso());
  // "Due on Receipt": due the day it is written.
  EXPECT_EQ(editor.dueDate().toIso8601(), localIso());
  EXPECT_FALSE(editor.selectedClient().has_value());
  EXPECT_EQ(editor.money(editor.totals().total()), QStringLiteral("$0.00"));
  // An empty phone still gives its line; an absent tax id gives none.
  EXPECT_EQ(editor.companyName(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(editor.companyDetails(), (QStringList{QStringLiteral("1 Quay"), QStringLiteral("Ph: ")}));

  // The open editor asks the store for the company on each call, so it falls back at once, to
  // "Unknown Company" and to "$" as the symbol. A minus sign stands after the symbol.
  store.setCurrentCompany(std::nullopt);
  EXPECT_EQ(editor.companyName(), QStringLiteral("Unknown Company"));
  EXPECT_EQ(editor.money(-5), QStringLiteral("$-5.00"));
}

// A pick fills the terms in a new invoice. In one being edited it changes the client but leaves
// the terms, which belong to an agreement already written down.
TEST_F(InvoiceStatesTest, ClientSearchIgnoresCaseAndAPickReplacesTheTermsOfANewInvoiceOnly) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  addClient(QStringLiteral("Birch Traders"), QStringLiteral("Net 30"));
  addClient(QStringLiteral("Acme North"), QStringLiteral("Net 45"));
  AddInvoiceState editor(context, store, std::nullopt);
  // The text may stand anywhere in the name, whatever its case, and the matches come in the order
  // the clients were added.
  EXPECT_EQ(editor.clientSuggestions(QStringLiteral("acme")),
            (QStringList{QStringLiteral("ACME Ltd"), QStringLiteral("Acme North")}));
  EXPECT_EQ(editor.clientSuggestions(QStringLiteral("ACME N")), QStringList{QStringLiteral("Acme North")});
  // An empty search offers nobody rather than the whole list.
  EXPECT_TRUE(editor.clientSuggestions(QString()).isEmpty());
  // Typing alone selects nobody.
  editor.clientSearch()->setText(QStringLiteral("Birch Traders"));
  EXPECT_FALSE(editor.selectedClient().has_value());

  pick(editor, QStringLiteral("acme"));
  EXPECT_EQ(editor.selectedClient()->businessName(), QStringLiteral("ACME Ltd"));
  EXPECT_EQ(editor.clientSearch()->text(), QStringLiteral("ACME Ltd"));
  EXPECT_EQ(editor.terms()->text(), QStringLiteral("Net 15"));
  pick(editor, QStringLiteral("birch"));
  EXPECT_EQ(editor.terms()->text(), QStringLiteral("Net 30"));

  // A client added while the editor is open is found too.
  addClient(QStringLiteral("Cedar Works"), QStringLiteral("Net 7"));
  EXPECT_EQ(editor.clientSuggestions(QStringLiteral("cedar")), QStringList{QStringLiteral("Cedar Works")});

  // This invoice is stored without terms, so the editor shows "Due on Receipt". It finds the
  // client by the customer name on the invoice.
  const Invoice stored = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME Ltd"));
  AddInvoiceState editing(context, store, stored);
  EXPECT_EQ(editing.selectedClient()->businessName(), QStringLiteral("ACME Ltd"));
  EXPECT_EQ(editing.terms()->text(), QStringLiteral("Due on Receipt"));
  pick(editing, QStringLiteral("birch"));
  EXPECT_EQ(editing.selectedClient()->businessName(), QStringLiteral("Birch Traders"));
  EXPECT_EQ(editing.terms()->text(), QStringLiteral("Due on Receipt"));
}

// Each line is taxed at its own rate, and the sums keep full precision until money() turns them
// into text.
TEST_F(InvoiceStatesTest, TotalsSumEachLinesOwnTaxAndRoundOnlyWhenShown) {
  struct Case {
    const char* name;
    QList<QStringList> lines;  // qty, rate, tax
    QStringList lineAmounts;
    QStringList shown;  // sub total, tax, total
  };
  // Two lines of 100 at 10 % and 0 % give 10 of tax, which one shared rate would not. Two lines of
  // 0.004 each show as $0.00 yet add up to 0.008, shown as $0.01. The value 0.125 is exact in
  // binary, so it is a true half and becomes 0.13.
  const QList<Case> cases{
      {"one line", {strs({"2", "10", "5"})}, strs({"$20.00"}), strs({"$20.00", "$1.00", "$21.00"})},
      {"two rates, not one",
       {strs({"1", "100", "10"}), strs({"1", "100", "0"})},
       strs({"$100.00", "$100.00"}),
       strs({"$200.00", "$10.00", "$210.00"})},
      {"halves away from zero", {strs({"1", "0.125", "0"})}, strs({"$0.13"}), strs({"$0.13", "$0.00", "$0.13"})},
      {"cents summed before rounding",
       {strs({"1", "0.004", "0"}), strs({"1", "0.004", "0"})},
       strs({"$0.00", "$0.00"}),
       strs({"$0.01", "$0.00", "$0.01"})},
      {"negative", {strs({"-1", "5", "0"})}, strs({"$-5.00"}), strs({"$-5.00", "$0.00", "$-5.00"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddInvoiceState editor(context, store, std::nullopt);
    for (int row = 0; row < c.lines.size(); ++row) {
      // A new editor already has its first line, so lines are added from the second row on.
      if (row > 0) editor.addLine();
      setLine(editor, row, c.lines[row][0], c.lines[row][1], c.lines[row][2]);
    }
    QStringList amounts;
    for (int row = 0; row < editor.lineCount(); ++row)
      amounts << editor.lineAmount(row);
    EXPECT_EQ(amounts, c.lineAmounts);
    // The sums are read as plain numbers first and turned into text afterwards, which is where the
    // rounding happens.
    const AddInvoiceState::Totals sums = editor.totals();
    EXPECT_EQ((QStringList{editor.money(sums.subTotal), editor.money(sums.tax), editor.money(sums.total())}), c.shown);
  }
}

// A number field has two stages. While it is typed in, the text stays untouched but the line's
// value follows it; settleNumbers then rewrites a text that reads, or marks one that does not.
TEST_F(InvoiceStatesTest, NumberFieldsKeepTheTypedTextUntilLeftAndThenShowThePlainFormOrAMark) {
  struct Case {
    const char* typedText;
    double value;
    const char* settledText;  // null: the text does not read and stays as typed, marked
  };
  // Blanks around a number and an exponent are accepted, so " 2e1 " settles as 20.0. An empty
  // field counts as 0 and gets no mark. A comma, a second point, words, "inf", "nan" and a number
  // too large for a double do not read: their value is 0 and they are marked.
  const QList<Case> cases{
      {"12", 12, "12.0"},     {"1.5", 1.5, "1.5"},    {"0.29", 0.29, "0.29"}, {"", 0, "0.0"},
      {" 2e1 ", 20, "20.0"},  {"4.99", 4.99, "4.99"}, {"-3", -3, "-3.0"},     {"4,99", 0, nullptr},
      {"12.3.4", 0, nullptr}, {"abc", 0, nullptr},    {"inf", 0, nullptr},    {"nan", 0, nullptr},
      {"1e999", 0, nullptr},
  };
  for (const Case& table : cases) {
    SCOPED_TRACE(table.typedText);
    // Turns the row into strings once. Where no settled text is given, the typed one is expected
    // to stay.
    const struct {
      QString typed;
      double value;
      QString settled;
    } c{str(table.typedText), table.value, table.settledText ? str(table.settledText) : str(table.typedText)};
    const bool reads = table.settledText != nullptr;
    AddInvoiceState editor(context, store, std::nullopt);
    for (ui::TextController* field : {editor.qtyText(0), editor.rateText(0), editor.taxText(0)}) {
      field->clear();
      for (qsizetype i = 1; i <= c.typed.size(); ++i) {
        field->setText(c.typed.left(i));
        // Nothing is rewritten under the user's fingers ("1." stays "1.").
        EXPECT_EQ(field->text(), c.typed.left(i));
      }
    }
    // The values are already right before settling, so totals can follow the typing. Text that
    // does not read counts as 0.
    EXPECT_EQ(editor.lines()[0].qty(), c.value);
    EXPECT_EQ(editor.lines()[0].rate(), c.value);
    EXPECT_EQ(editor.lines()[0].taxRate(), c.value);
    editor.settleNumbers(0);
    for (ui::TextController* field : {editor.qtyText(0), editor.rateText(0), editor.taxText(0)}) {
      EXPECT_EQ(field->text(), c.settled);
      EXPECT_EQ(editor.numberError(field),
                reads ? QString() : QStringLiteral("Not a number: use digits with a point, for example 4.99"));
    }
    // Settling changes how the number is written, not the number.
    EXPECT_EQ(editor.lines()[0].qty(), c.value);
    // Typing into a marked field takes its mark away.
    editor.rateText(0)->setText(c.typed + QStringLiteral("0"));
    // The mark goes even if the new text does not read either, as with "abc0"; it is judged again
    // at the next settling.
    EXPECT_EQ(editor.numberError(editor.rateText(0)), QString());
  }
}

// Saving must not turn an unreadable number into a stored 0. The editor names the field through a
// signal instead, and a second save works once that field reads.
TEST_F(InvoiceStatesTest, SaveStopsAtANumberThatDoesNotReadUntilItIsMended) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  AddInvoiceState editor(context, store, std::nullopt);
  pick(editor, QStringLiteral("acme"));
  editor.addLine();
  setLine(editor, 0, QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("0"));
  // The comma in the second line's rate is the sole text here that does not read, so the signal
  // has to name that field.
  setLine(editor, 1, QStringLiteral("1"), QStringLiteral("4,99"), QStringLiteral("0"));
  QList<ui::TextController*> refusedAt;
  QObject::connect(&editor, &AddInvoiceState::saveRefusedAt,
                   [&refusedAt](ui::TextController* text) { refusedAt << text; });

  await(editor._submitInvoice());
  EXPECT_TRUE(store.allInvoices().isEmpty());
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(context.noticeTexts().isEmpty()) << "the field says it, not a notice";
  // A refused save frees the editor again, or the second submit below could not run.
  EXPECT_FALSE(editor.isBusy());
  EXPECT_EQ(refusedAt, QList<ui::TextController*>{editor.rateText(1)});
  EXPECT_EQ(editor.rateText(1)->text(), QStringLiteral("4,99"));
  EXPECT_FALSE(editor.numberError(editor.rateText(1)).isEmpty());
  // Saving settles the fields before it refuses, so the good ones already show their plain form:
  // "2" has become "2.0".
  EXPECT_EQ(editor.qtyText(0)->text(), QStringLiteral("2.0"));

  typeInto(editor.rateText(1), QStringLiteral("4.99"));
  await(editor._submitInvoice());
  ASSERT_EQ(store.allInvoices().size(), 1);
  EXPECT_EQ(store.allInvoices()[0].items()[1].rate(), 4.99);
  EXPECT_TRUE(popped(true));
}

// The due date is worked out from the invoice date and the terms as long as it was not chosen.
// pickDueDate ends that link for good in this editor.
TEST_F(InvoiceStatesTest, DueDateFollowsNetTermsUntilItIsPickedByHand) {
  struct Case {
    const char* terms;
    const char* due;           // after an invoice date of 5 March 2025
    const char* dueAfterMove;  // after the invoice date moves to 1 April 2025
  };
  // Thirty days after 5 March is 4 April, since March has 31 days, and thirty days after 1 April
  // is 1 May. Case and extra blanks make no difference, and "days" may follow the number.
  const Case cases[] = {
      {"Net 30", "2025-04-04", "2025-05-01"},
      {"net 15", "2025-03-20", "2025-04-16"},
      {"Net 0", "2025-03-05", "2025-04-01"},
      {"Due on Receipt", "2025-03-05", "2025-04-01"},
      {" due on  receipt ", "2025-03-05", "2025-04-01"},
      {"Net 30 days", "2025-04-04", "2025-05-01"},
      // Other wording names no period: the due date stays where the last terms put it.
      {"Pay by the end of the month", "2025-03-12", "2025-03-12"},
      {"Net thirty", "2025-03-12", "2025-03-12"},
  };
  // Keeps the date part, the first ten characters, so the time of day plays no part in the
  // comparison.
  const auto day = [](const DateTime& value) { return value.toIso8601().left(10); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terms);
    AddInvoiceState editor(context, store, std::nullopt);
    editor.pickInvoiceDate(QDate(2025, 3, 5));
    // Every case starts from 12 March, seven days after the invoice date. Terms that name no
    // period can then be told from "Net 0", which would give 5 March.
    typeInto(editor.terms(), QStringLiteral("Net 7"));
    EXPECT_EQ(day(editor.dueDate()), QStringLiteral("2025-03-12"));
    // Typed letter by letter, "Net 30" passes through "Net 3"; the date must come from the final
    // text, not from the first number met.
    typeInto(editor.terms(), str(c.terms));
    EXPECT_EQ(day(editor.dueDate()), str(c.due));
    // Terms that read move the due date along. With the others it stays at 12 March, even though
    // that is now before the invoice date.
    editor.pickInvoiceDate(QDate(2025, 4, 1));
    EXPECT_EQ(day(editor.dueDate()), str(c.dueAfterMove));
    // A date picked from the calendar has no time of day, so the due date worked out from it falls
    // at local midnight.
    EXPECT_EQ(editor.dueDate().toLocal().hour(), 0);

    // A due date picked by hand stays, whatever the terms and the invoice date do.
    editor.pickDueDate(QDate(2025, 6, 30));
    typeInto(editor.terms(), QStringLiteral("Net 45"));
    editor.pickInvoiceDate(QDate(2025, 5, 2));
    EXPECT_EQ(day(editor.dueDate()), QStringLiteral("2025-06-30"));
    // The flag records the choice itself, so later edits to the terms or the invoice date leave it
    // set.
    EXPECT_TRUE(editor.isDueDatePicked());
  }

  // A client's terms, taken with the pick, set the due date too.
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 30"));
  AddInvoiceState editor(context, store, std::nullopt);
  // The invoice date is set before the pick, so Net 30 counts from 5 March and gives 4 April.
  editor.pickInvoiceDate(QDate(2025, 3, 5));
  pick(editor, QStringLiteral("acme"));
  EXPECT_EQ(day(editor.dueDate()), QStringLiteral("2025-04-04"));
}

// A stored invoice does not say whether its due date was chosen. The editor tells by comparing: if
// the date equals what the terms give, it goes on following them, otherwise it counts as picked.
TEST_F(InvoiceStatesTest, AnEditedInvoiceKeepsADueDateItsTermsDidNotGive) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  // The fields are changed in this copy and handed to the editors directly; the store keeps the
  // invoice as it was.
  Invoice::Fields fields = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME Ltd")).fields();
  fields.terms = QStringLiteral("Net 30");
  const auto day = [](const DateTime& value) { return value.toIso8601().left(10); };

  // Thirty days after 5 March: the terms gave it, so it moves with the invoice date.
  fields.dueDate = QStringLiteral("2025-04-04T14:20:00.000");
  AddInvoiceState following(context, store, Invoice(fields));
  EXPECT_EQ(following.dueDate().toIso8601(), QStringLiteral("2025-04-04T14:20:00.000"));
  // Thirty days from 10 March is 9 April, so both the terms and the new invoice date were used.
  following.pickInvoiceDate(QDate(2025, 3, 10));
  EXPECT_EQ(day(following.dueDate()), QStringLiteral("2025-04-09"));

  // Chosen by hand once: it stays.
  fields.dueDate = QStringLiteral("2025-03-20T00:00:00.000");
  // Net 30 would have given 4 April, so 20 March is taken as chosen by hand, and neither a new
  // invoice date nor Net 60 moves it.
  AddInvoiceState picked(context, store, Invoice(fields));
  picked.pickInvoiceDate(QDate(2025, 3, 10));
  typeInto(picked.terms(), QStringLiteral("Net 60"));
  EXPECT_EQ(picked.dueDate().toIso8601(), QStringLiteral("2025-03-20T00:00:00.000"));
}

// Once a client is chosen, an empty field would hide who the invoice is for, so clearing it puts
// the name back. The choice itself never changes here.
TEST_F(InvoiceStatesTest, EmptyingTheClientFieldShowsTheChosenClientAgain) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  AddInvoiceState editor(context, store, std::nullopt);
  int restored = 0;
  // The signal tells the view that the text came from the state and not from typing; it must stay
  // silent while nobody is chosen.
  QObject::connect(&editor, &AddInvoiceState::clientNameRestored, [&restored] { ++restored; });
  // Nobody chosen yet: the field may stay empty.
  editor.clientSearch()->setText(QStringLiteral("ac"));
  editor.clientSearch()->clear();
  EXPECT_EQ(editor.clientSearch()->text(), QString());
  EXPECT_EQ(restored, 0);

  pick(editor, QStringLiteral("acme"));
  // A shortened name stays as typed. It takes the emptied field to bring the full name back, which
  // is why the count ends at 1.
  editor.clientSearch()->setText(QStringLiteral("AC"));
  editor.clientSearch()->clear();
  EXPECT_EQ(editor.clientSearch()->text(), QStringLiteral("ACME Ltd"));
  EXPECT_EQ(editor.selectedClient()->businessName(), QStringLiteral("ACME Ltd"));
  EXPECT_EQ(restored, 1);
}

// A pick copies the catalog entry into the line but leaves the quantity, which the user may have
// typed beforehand.
TEST_F(InvoiceStatesTest, CatalogPickMatchesNameOrSkuAndKeepsTheQuantity) {
  addItem(QStringLiteral("Bolt"), QStringLiteral("HW-100"), 0.25, 18);
  addItem(QStringLiteral("Washer"), QStringLiteral("HW-200"), 0.05, 5);
  AddInvoiceState editor(context, store, std::nullopt);
  editor.addLine();
  // "hw-" is found in both SKUs and in neither name, while "WASH" is found in a name.
  EXPECT_EQ(editor.itemSuggestions(1, QStringLiteral("hw-")),
            (QStringList{QStringLiteral("Bolt"), QStringLiteral("Washer")}));
  EXPECT_EQ(editor.itemSuggestions(1, QStringLiteral("WASH")), QStringList{QStringLiteral("Washer")});
  EXPECT_TRUE(editor.itemSuggestions(1, QStringLiteral("nut")).isEmpty());

  typeInto(editor.qtyText(1), QStringLiteral("3"));
  ASSERT_EQ(editor.itemSuggestions(1, QStringLiteral("200")), QStringList{QStringLiteral("Washer")});
  // The first number is the line and the second a position among the suggestions last asked for,
  // here the single match for "200".
  editor.pickItem(1, 0);
  EXPECT_EQ(editor.lines()[1], InvoiceItem({.name = QStringLiteral("Washer"),
                                            .sku = QStringLiteral("HW-200"),
                                            .description = QStringLiteral("Washer (each)"),
                                            .qty = 3,
                                            .rate = 0.05,
                                            .taxRate = 5}));
  EXPECT_EQ(editor.nameText(1)->text(), QStringLiteral("Washer"));
  EXPECT_EQ(editor.descriptionText(1)->text(), QStringLiteral("Washer (each)"));
  // The quantity text is left as typed, "3" and not "3.0". The rate and tax were written by the
  // pick and so have the plain form.
  EXPECT_EQ(editor.qtyText(1)->text(), QStringLiteral("3"));
  EXPECT_EQ(editor.rateText(1)->text(), QStringLiteral("0.05"));
  EXPECT_EQ(editor.taxText(1)->text(), QStringLiteral("5.0"));
  // A free-text name needs no catalog entry; the picked SKU stays.
  typeInto(editor.nameText(1), QStringLiteral("Big washer"));
  EXPECT_EQ(editor.lines()[1].name(), QStringLiteral("Big washer"));
  EXPECT_EQ(editor.lines()[1].sku(), QStringLiteral("HW-200"));
  EXPECT_EQ(editor.lines()[0], InvoiceItem({.qty = 1}));
}

// Each line owns the texts bound to it. Removing one must take its texts along and keep the
// remaining ones tied to the right line, whatever row they move to.
TEST_F(InvoiceStatesTest, TheOnlyLineCannotGoAndOthersGoWithTheirTexts) {
  AddInvoiceState editor(context, store, std::nullopt);
  // An invoice needs a line, so removing the last one is refused with a notice and the count stays
  // at 1.
  editor.removeLine(0);
  EXPECT_EQ(editor.lineCount(), 1);
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("At least one item is required.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  editor.addLine();
  editor.addLine();
  typeInto(editor.nameText(2), QStringLiteral("Third"));
  typeInto(editor.rateText(2), QStringLiteral("4"));
  // Takes out the blank middle line, so the third moves from row 2 to row 1.
  editor.removeLine(1);
  ASSERT_EQ(editor.lineCount(), 2);
  // The texts of the line that moved up still change that line.
  EXPECT_EQ(editor.nameText(1)->text(), QStringLiteral("Third"));
  typeInto(editor.qtyText(1), QStringLiteral("2"));
  // The rate of 4 was typed before the move and the quantity of 2 after it. Their product is 8
  // only if both reached the same line.
  EXPECT_EQ(editor.lines()[1].qty() * editor.lines()[1].rate(), 8);
}

// Leaving asks a question only when something would be lost. A change is judged by the values, not
// by whether a field was touched.
TEST_F(InvoiceStatesTest, EscLeavesAtOnceWithoutChangesAndAsksBeforeLosingThem) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  addClient(QStringLiteral("Birch Traders"), QStringLiteral("Net 30"));
  addItem(QStringLiteral("Bolt"), QStringLiteral("B-1"), 2.5, 0);
  const Invoice stored = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME Ltd"));
  using Edit = std::function<void(AddInvoiceState&)>;
  // The stored quantity is shown as "2.0", so typing "2" gives the same number and does not count.
  // Neither does a search that picked nobody. An added line counts even while it is blank.
  const struct {
    const char* what;
    Edit edit;
    bool changes;
  } cases[] = {
      {"nothing", [](AddInvoiceState&) {}, false},
      {"the same quantity written otherwise", [](AddInvoiceState& e) { typeInto(e.qtyText(0), u"2"_s); }, false},
      // A search typed in the client field picks nobody.
      {"a client searched for", [](AddInvoiceState& e) { typeInto(e.clientSearch(), u"bir"_s); }, false},
      {"another client", [](AddInvoiceState& e) { pick(e, u"birch"_s); }, true},
      {"the invoice date", [](AddInvoiceState& e) { e.pickInvoiceDate(QDate(2025, 3, 6)); }, true},
      {"the due date", [](AddInvoiceState& e) { e.pickDueDate(QDate(2025, 4, 6)); }, true},
      {"the terms", [](AddInvoiceState& e) { typeInto(e.terms(), u"Net 7"_s); }, true},
      {"the notes", [](AddInvoiceState& e) { typeInto(e.description(), u"Thanks"_s); }, true},
      {"a line's name", [](AddInvoiceState& e) { typeInto(e.nameText(0), u"Days"_s); }, true},
      {"a rate", [](AddInvoiceState& e) { typeInto(e.rateText(0), u"11"_s); }, true},
      {"an item picked",
       [](AddInvoiceState& e) {
         ASSERT_FALSE(e.itemSuggestions(0, u"bolt"_s).isEmpty());
         e.pickItem(0, 0);
       },
       true},
      {"a line added", [](AddInvoiceState& e) { e.addLine(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    context.navigations.clear();
    AddInvoiceState editor(context, store, stored);
    c.edit(editor);
    EXPECT_EQ(editor.hasChanges(), c.changes);
    if (!c.changes) {
      // Without changes the page closes at once: one pop, no dialog, and no result, so the caller
      // can tell it from a save.
      await(editor._leaveAsking());
      ASSERT_EQ(context.navigations.size(), 1U);
      EXPECT_EQ(context.navigations[0].kind, Kind::pop);
      EXPECT_FALSE(context.navigations[0].result.isValid());
      continue;
    }
    // "Keep Editing" stays; "Discard" leaves without a result, nothing stored.
    context.dialogAnswers = {false};
    await(editor._leaveAsking());
    // One entry means that the dialog was shown and nothing was closed after it.
    ASSERT_EQ(context.navigations.size(), 1U);
    EXPECT_EQ(context.navigations[0].kind, Kind::dialog);
    const auto* question = std::get_if<routes::Confirm>(&context.navigations[0].route);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title, u"Discard changes?"_s);
    EXPECT_EQ(question->confirmLabel, u"Discard"_s);
    context.dialogAnswers = {true};
    await(editor._leaveAsking());
    // The declined question, the accepted one and then the pop make three.
    ASSERT_EQ(context.navigations.size(), 3U);
    EXPECT_EQ(context.navigations[2].kind, Kind::pop);
    EXPECT_FALSE(context.navigations[2].result.isValid());
    // Discarding writes nothing: the stored invoice still equals the one the editor was opened
    // with.
    EXPECT_EQ(store.allInvoices(), QList<Invoice>{stored});
  }

  // A new invoice: a rate that does not read counts as 0, as the blank one
  // did, but what was typed is lost all the same.
  AddInvoiceState fresh(context, store, std::nullopt);
  EXPECT_FALSE(fresh.hasChanges());
  typeInto(fresh.rateText(0), u"ten"_s);
  EXPECT_EQ(fresh.lines()[0], InvoiceItem({.qty = 1}));
  EXPECT_TRUE(fresh.hasChanges());
}

// Follows one invoice from the fields to the stored record. Besides what was typed, the record
// takes copies of the company's and the client's details, so it stays readable when those change
// later.
TEST_F(InvoiceStatesTest, SavedInvoiceCarriesEveryFieldAndSnapshotUnrounded) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  AddInvoiceState editor(context, store, std::nullopt);
  pick(editor, QStringLiteral("acme"));
  editor.pickInvoiceDate(QDate(2025, 3, 5));
  // A due date before the invoice date is accepted and stored as picked.
  editor.pickDueDate(QDate(2025, 3, 1));
  // Labels give day, month and year without leading zeros.
  EXPECT_EQ(editor.invoiceDateLabel(), QStringLiteral("Invoice Date: 5/3/2025"));
  EXPECT_EQ(editor.dueDateLabel(), QStringLiteral("Due Date: 1/3/2025"));
  // The blanks around the terms and the notes, and the line break, are dropped when the invoice is
  // saved.
  typeInto(editor.terms(), QStringLiteral("  Net 15  "));
  typeInto(editor.description(), QStringLiteral(" March work \n"));
  typeInto(editor.nameText(0), QStringLiteral("Hours"));
  setLine(editor, 0, QStringLiteral("3"), QStringLiteral("0.1"), QStringLiteral("7"));
  editor.addLine();
  setLine(editor, 1, QStringLiteral("1"), QString(), QStringLiteral("0"));

  await(editor._submitInvoice());
  ASSERT_EQ(store.allInvoices().size(), 1);
  // The amount is compared as an exact double, so it is computed here in the same steps as the
  // line's: 3 x 0.1 first, then 7 % of that. Another order could differ in the last digits.
  const double sub = 3 * 0.1;
  // The id is "inv" followed by the clock's milliseconds. Both addresses come from the client's
  // single one. The invoice's own taxRate stays 0, because the tax sits on the lines.
  const Invoice expected({
      .id = QStringLiteral("inv1741171391123"),
      .companyId = kCompanyId,
      .customerName = QStringLiteral("ACME Ltd"),
      .amount = sub + (sub * 7) / 100,
      .date = QStringLiteral("2025-03-05T00:00:00.000"),
      .description = QStringLiteral("March work"),
      .dueDate = QStringLiteral("2025-03-01T00:00:00.000"),
      .terms = QStringLiteral("Net 15"),
      .billToAddress = QStringLiteral("2 Lane"),
      .shipToAddress = QStringLiteral("2 Lane"),
      .taxRate = 0,
      .items = {InvoiceItem({.name = QStringLiteral("Hours"), .qty = 3, .rate = 0.1, .taxRate = 7}),
                InvoiceItem({.qty = 1})},
      .companyNameSnapshot = QStringLiteral("Harbour Supplies"),
      .companyAddressSnapshot = QStringLiteral("1 Quay"),
      .companyPhoneSnapshot = QStringLiteral(""),
      .companyLogoPathSnapshot = QStringLiteral("assets/logo.png"),
      .companyCurrencySnapshot = QStringLiteral("EUR"),
      .companyCurrencySymbolSnapshot = QStringLiteral("$"),
      .companyCustomTermsSnapshot = QStringLiteral("Pay promptly"),
      .companyTaxIdSnapshot = std::nullopt,
      .customerEmailSnapshot = QStringLiteral("acme ltd@example.com"),
      .customerPhoneSnapshot = QStringLiteral("555 0100"),
      .number = QStringLiteral("INV-0001"),  // the company's first
  });
  EXPECT_EQ(store.allInvoices()[0], expected);
  EXPECT_NE(expected.amount(), 0.32);  // unrounded: 0.321 and a tail
  // The rate left empty shows its plain form once saved.
  EXPECT_EQ(editor.rateText(1)->text(), QStringLiteral("0.0"));
  EXPECT_TRUE(popped(true));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Invoice saved successfully!")});
  // After a successful save the editor stays busy, whereas a refusal frees it.
  EXPECT_TRUE(editor.isBusy());
}

// An edit saves under the same id and number, so the record is replaced and not added. The store
// decides who may edit, and the editor shows its answer as it is.
TEST_F(InvoiceStatesTest, EditKeepsTheIdRefreshesSnapshotsAndShowsTheStoresRefusalUnchanged) {
  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  Invoice::Fields fields = addInvoice(QStringLiteral("inv42"), QStringLiteral("ACME Ltd")).fields();
  // Without a due date the editor has to derive one: sixty days after 5 March, with the time of
  // day kept, is 4 May at 14:20.
  fields.dueDate = std::nullopt;
  fields.terms = QStringLiteral("Net 60");
  // Differs from the current company's name, so the check after the save can tell a refreshed
  // snapshot from an old one.
  fields.companyNameSnapshot = QStringLiteral("Old Name");
  AddInvoiceState editor(context, store, Invoice(fields));
  EXPECT_EQ(editor.title(), QStringLiteral("Edit Invoice"));
  EXPECT_EQ(editor.saveLabel(), QStringLiteral("Update Invoice"));
  EXPECT_EQ(editor.invoiceNumberText(), QStringLiteral("Invoice# INV-0001"));
  EXPECT_EQ(editor.invoiceDate().toIso8601(), QStringLiteral("2025-03-05T14:20:00.000"));
  // Without a stored due date, the terms give it.
  EXPECT_EQ(editor.dueDate().toIso8601(), QStringLiteral("2025-05-04T14:20:00.000"));
  EXPECT_EQ(editor.terms()->text(), QStringLiteral("Net 60"));
  EXPECT_EQ(editor.qtyText(0)->text(), QStringLiteral("2.0"));

  actAs(QStringLiteral("manager"));
  await(editor._submitInvoice());
  // The store's own sentence appears without the "Error saving invoice: " that a failed database
  // write gets.
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Unauthorized. Only Admins can edit records.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_FALSE(editor.isBusy());
  EXPECT_TRUE(context.navigations.empty());

  // The role is recognised whatever its case, and the same editor can save after the refusal.
  actAs(QStringLiteral("Admin"));
  await(editor._submitInvoice());
  ASSERT_EQ(store.allInvoices().size(), 1);
  EXPECT_EQ(store.allInvoices()[0].id(), QStringLiteral("inv42"));
  // The snapshot was taken again from the current company, replacing "Old Name".
  EXPECT_EQ(store.allInvoices()[0].companyNameSnapshot(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(store.allInvoices()[0].terms(), QStringLiteral("Net 60"));
  EXPECT_EQ(store.allInvoices()[0].number(), QStringLiteral("INV-0001"));
  EXPECT_TRUE(popped(true));
}

TEST_F(InvoiceStatesTest, SaveStopsWithoutAClientOrACompanyAndShowsAFailedWriteWithItsPrefix) {
  // A customer who is no longer a client leaves the field empty.
  AddInvoiceState orphan(context, store, addInvoice(QStringLiteral("inv9"), QStringLiteral("Gone Ltd")));
  EXPECT_FALSE(orphan.selectedClient().has_value());
  EXPECT_EQ(orphan.clientSearch()->text(), QString());
  await(orphan._submitInvoice());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Please select a client and add at least one item.")});
  EXPECT_FALSE(orphan.isBusy());

  addClient(QStringLiteral("ACME Ltd"), QStringLiteral("Net 15"));
  AddInvoiceState editor(context, store, std::nullopt);
  pick(editor, QStringLiteral("acme"));
  // Taken away after the client was picked, so the check for a client passes and the one for a
  // company stops the save.
  store.setCurrentCompany(std::nullopt);
  context.notices.clear();
  await(editor._submitInvoice());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("No active company selected.")});
  EXPECT_FALSE(editor.isBusy());

  store.setCurrentCompany(company());
  // Makes the fake refuse the call that writes an invoice; its calls are named by action and path,
  // as in "set invoices/inv1".
  database.failOn = QStringLiteral("set invoices/");
  context.notices.clear();
  await(editor._submitInvoice());
  ASSERT_EQ(context.notices.size(), 1U);
  // The expected text is built from the fake's own code and message, so it follows them if they
  // change.
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Error saving invoice: ") +
                                            errorText(backend::BackendError(database.failCode, database.failText)));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_FALSE(editor.isBusy());
  EXPECT_TRUE(context.navigations.empty());
}

// ---- the page ----

TEST_F(InvoiceStatesTest, OnlyAdministratorsGetTheRowMenu) {
  const QList<std::pair<const char*, bool>> roles{{"owner", true}, {"Owner", true},    {"admin", true},
                                                  {"ADMIN", true}, {"manager", false}, {"Staff", false}};
  // One page serves all the roles, since it looks up the staff member each time it is asked.
  DashboardPageState page(context, store);
  for (const auto& [role, menu] : roles) {
    actAs(str(role));
    EXPECT_EQ(page.showsRowMenu(), menu) << role;
  }
}

// The subtitle is made from the invoice alone, without a store, so this test needs no fixture.
TEST(InvoiceRowSubtitle, IsTheNumberTheDayAndTheDescriptionOrTheDayAlone) {
  struct Case {
    const char* date;
    const char* description;
    const char* shown;
    // Null means an invoice without a number, which also leaves out the bullet.
    const char* number = nullptr;
  };
  // An ISO date is cut to its day, and a date written in another form is shown as it stands. A
  // description of blanks counts as empty, so no dash is left hanging after the day.
  for (const Case& c :
       {Case{"2025-03-05T14:20:00.000", "Consulting", "2025-03-05 - Consulting"},
        Case{"05/03/2025", "x", "05/03/2025 - x"}, Case{"2025-03-05T14:20:00.000", "", "2025-03-05"},
        Case{"2025-03-05T14:20:00.000", "  ", "2025-03-05"},
        Case{"2025-03-05T14:20:00.000", "Consulting", "INV-0042 \u2022 2025-03-05 - Consulting", "INV-0042"},
        Case{"2025-03-05T14:20:00.000", "", "INV-0042 \u2022 2025-03-05", "INV-0042"}}) {
    SCOPED_TRACE(c.shown);
    std::optional<QString> number;
    if (c.number != nullptr) number = QString::fromUtf8(c.number);
    const Invoice invoice(
        {.date = QString::fromUtf8(c.date), .description = QString::fromUtf8(c.description), .number = number});
    EXPECT_EQ(DashboardPageState::subtitle(invoice), QString::fromUtf8(c.shown));
  }
}

// The page keeps to the store's list, so what the editor returns has no bearing on which rows are
// shown.
TEST_F(InvoiceStatesTest, PageShowsTheStoresOrderAndFollowsItWhateverTheEditorAnswers) {
  store.setCurrentCompany(std::nullopt);
  DashboardPageState empty(context, store);
  EXPECT_TRUE(empty.invoices().isEmpty());
  store.setCurrentCompany(company());

  // "inv2" is added before "inv1", so the order shown is the order of saving and not that of the
  // ids.
  addInvoice(QStringLiteral("inv2"), QStringLiteral("Birch"));
  addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME"));
  DashboardPageState page(context, store);
  ASSERT_EQ(page.invoices().size(), 2);
  EXPECT_EQ(page.invoices()[0].id(), QStringLiteral("inv2"));
  EXPECT_EQ(page.amountText(page.invoices()[0]), QStringLiteral("$21.00"));
  // Numbered as they were saved, the number first.
  EXPECT_EQ(DashboardPageState::subtitle(page.invoices()[0]),
            QStringLiteral("INV-0001 \u2022 2025-03-05 - Consulting"));
  EXPECT_EQ(
      DashboardPageState::subtitle(Invoice({.date = QStringLiteral("05/03/2025"), .description = QStringLiteral("x")})),
      QStringLiteral("05/03/2025 - x"));
  // The page is already open; it takes the symbol from the store's current company, so the amounts
  // change with it.
  store.setCurrentCompany(company(QStringLiteral("€")));
  EXPECT_EQ(page.amountText(page.invoices()[0]), QStringLiteral("€21.00"));

  // Written while the page is open: shown at once.
  addInvoice(QStringLiteral("inv3"), QStringLiteral("Cedar"));
  EXPECT_EQ(page.invoices().size(), 3);
  // No answer is queued, as when the editor is left without saving. The route carries no invoice,
  // which makes it a new one.
  await(page._add());
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<routes::InvoiceEditor>(context.navigations[0].route));
  EXPECT_FALSE(std::get<routes::InvoiceEditor>(context.navigations[0].route).invoice.has_value());
  EXPECT_EQ(page.invoices().size(), 3);
  // The editor claims to have saved, yet the list keeps its three rows, because the store has not
  // changed.
  context.pageAnswers.push_back(true);
  await(page._edit(page.invoices()[1]));
  EXPECT_EQ(std::get<routes::InvoiceEditor>(context.navigations[1].route).invoice->id(), QStringLiteral("inv1"));
  EXPECT_EQ(page.invoices().size(), 3);
  EXPECT_FALSE(page.isBusy());

  // A member without admin rights may add but not edit.
  actAs(QStringLiteral("Staff"));
  await(page._edit(page.invoices()[0]));
  // Still two navigations: for this role _edit did not open the editor, while _add below does.
  EXPECT_EQ(context.navigations.size(), 2U);
  context.pageAnswers.push_back(true);
  await(page._add());
  EXPECT_EQ(context.navigations.size(), 3U);
}

// An invoice without payments is deleted without a question, and the notice offers an undo
// instead.
TEST_F(InvoiceStatesTest, DeleteGoesAtOnceAndARefusalLeavesTheList) {
  addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME"));
  addInvoice(QStringLiteral("inv2"), QStringLiteral("Birch"));
  DashboardPageState page(context, store);

  actAs(QStringLiteral("manager"));
  // The store refuses a manager, and the row must still be there afterwards.
  await(page._delete(page.invoices()[0]));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Unauthorized. Only Admins can delete records.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(page.invoices().size(), 2);

  actAs(QStringLiteral("owner"));
  context.notices.clear();
  await(page._delete(page.invoices()[0]));
  EXPECT_TRUE(context.navigations.empty());  // nothing asked
  ASSERT_EQ(page.invoices().size(), 1);
  EXPECT_EQ(page.invoices()[0].id(), QStringLiteral("inv2"));
  ASSERT_EQ(context.notices.size(), 1U);
  const ui::Notice& notice = context.notices[0];
  EXPECT_EQ(notice.message, QStringLiteral("Invoice deleted."));
  EXPECT_EQ(notice.style, ui::NoticeStyle::standard);
  EXPECT_EQ(notice.duration, ui::kNoticeDuration);
  ASSERT_TRUE(notice.action.has_value());
  EXPECT_EQ(notice.action->label, QStringLiteral("Undo"));
  // Timed means that the offer to undo lasts for a limited while.
  EXPECT_TRUE(notice.action->timed);
}

TEST_F(InvoiceStatesTest, UndoPutsTheSameInvoiceBackOnceAtTheEnd) {
  // The amount has three decimals, so an undo that rounded it would not give back an equal
  // invoice.
  const Invoice first = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME"), 12.345);
  addInvoice(QStringLiteral("inv2"), QStringLiteral("Birch"));
  DashboardPageState page(context, store);
  await(page._delete(first));
  // Copied out of the notice so that it can be called a second time.
  const std::function<void()> undo = context.notices.at(0).action->onPressed;
  undo();
  // The callback returns before the write is done, so the event loop has to turn until the invoice
  // is back.
  ASSERT_TRUE(waitUntil([&] { return page.invoices().size() == 2; }));
  // It was first before the deletion and is now last: undo adds the invoice at the end instead of
  // restoring its old place.
  EXPECT_EQ(page.invoices()[1], first);
  EXPECT_EQ(store.allInvoices().size(), 2);
  EXPECT_TRUE(database.calls.contains(QStringLiteral("set invoices/inv1")));
  // Once only, even after the invoice went again.
  await(store.deleteInvoice(first.id()));
  // The same callback again, now with the invoice deleted once more; having been used, it must not
  // bring it back.
  undo();
  QCoreApplication::processEvents();
  EXPECT_EQ(store.allInvoices().size(), 1);
}

// An undo belongs to the company and staff member who deleted, and to an invoice that is still
// gone. If any of that has changed by the time it is pressed, it does nothing.
TEST_F(InvoiceStatesTest, UndoDoesNothingOnceTheInvoiceIsBackOrTheWorkerHasChanged) {
  const Invoice gone = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME"));
  struct Case {
    const char* name;
    // What happens between the deletion and the press of Undo.
    std::function<void()> meanwhile;
  };
  const std::vector<Case> cases{
      {"already back", [&] { await(store.addInvoice(gone)); }},
      {"another company", [&] { store.setCurrentCompany(Company({.id = QStringLiteral("c2")})); }},
      {"another staff member", [&] { actAs(QStringLiteral("owner"), QStringLiteral("s2")); }},
      {"nobody logged in", [&] { store.setCurrentStaff(std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases leave another company, another person or nobody behind, so each pass puts the
    // starting point back, including the invoice if it is gone.
    store.setCurrentCompany(company());
    actAs(QStringLiteral("owner"));
    if (store.allInvoices().isEmpty()) await(store.addInvoice(gone));
    context.notices.clear();
    DashboardPageState page(context, store);
    await(page._delete(gone));
    ASSERT_EQ(context.notices.size(), 1U);
    c.meanwhile();
    // Counted after the change and not before, because the first case has put the invoice back
    // itself. Undo must leave this number as it is.
    const qsizetype before = store.allInvoices().size();
    context.notices[0].action->onPressed();
    // Gives anything the callback may have started a chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.allInvoices().size(), before);
  }
}

// ---- payments ----

// The clock reads 5 March 2025 in the afternoon.
Invoice dueOn(const QString& id, std::optional<QString> due) {
  // The total is 21: 2 x 10 and 5 % tax. The invoice carries a euro sign while the company uses
  // "$", so the texts show which symbol was taken. Without a due date it does not become overdue
  // in these tests.
  return Invoice({.id = id,
                  .companyId = kCompanyId,
                  .customerName = QStringLiteral("ACME"),
                  .amount = 21,
                  .date = QStringLiteral("2025-02-01T00:00:00.000"),
                  .dueDate = std::move(due),
                  .items = {InvoiceItem({.name = QStringLiteral("Hours"), .qty = 2, .rate = 10, .taxRate = 5})},
                  .companyCurrencySymbolSnapshot = QStringLiteral("\u20ac")});
}

Payment paid(const QString& id, const QString& invoiceId, double amount) {
  // The method is left out, and such a payment is listed as Cash.
  return Payment({.id = id,
                  .companyId = kCompanyId,
                  .invoiceId = invoiceId,
                  .date = QStringLiteral("2025-03-01T00:00:00.000"),
                  .amount = amount});
}

// The status and the amount due are derived from the invoice, its payments and the clock's day, so
// recording a payment can move a row from one filter to another.
TEST_F(InvoiceStatesTest, RowsShowStatusAndAmountDueAndTheFilterFollowsPayments) {
  await(store.addInvoice(dueOn(QStringLiteral("late"), QStringLiteral("2025-03-04T00:00:00.000"))));
  await(store.addInvoice(dueOn(QStringLiteral("today"), QStringLiteral("2025-03-05T00:00:00.000"))));
  await(store.addInvoice(dueOn(QStringLiteral("part"), std::nullopt)));
  // Its due date is long past, but it will be paid in full, and paid wins over overdue.
  await(store.addInvoice(dueOn(QStringLiteral("done"), QStringLiteral("2025-01-01T00:00:00.000"))));
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p1"), QStringLiteral("part"), 6))), std::nullopt);
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p2"), QStringLiteral("done"), 21))), std::nullopt);
  DashboardPageState page(context, store);
  struct Row {
    const char* id;
    InvoiceStatus status;
    const char* due;
  };
  // Due on 4 March is overdue on the 5th, while due on the 5th itself is not yet. Of the 21 for
  // "part", 6 are paid, which leaves 15. A paid invoice has no text for what is due.
  const Row rows[] = {{"late", InvoiceStatus::overdue, "Due \u20ac21.00"},
                      {"today", InvoiceStatus::unpaid, "Due \u20ac21.00"},
                      {"part", InvoiceStatus::partlyPaid, "Due \u20ac15.00"},
                      {"done", InvoiceStatus::paid, ""}};
  ASSERT_EQ(page.invoices().size(), 4);
  for (int i = 0; i < 4; ++i) {
    const Invoice& invoice = page.invoices()[i];
    EXPECT_EQ(invoice.id(), str(rows[i].id));
    EXPECT_EQ(page.balanceOf(invoice).status, rows[i].status) << rows[i].id;
    EXPECT_EQ(page.dueText(invoice), str(rows[i].due)) << rows[i].id;
  }
  const auto shown = [&page] {
    QStringList ids;
    for (const Invoice& invoice : page.invoices())
      ids << invoice.id();
    return ids;
  };
  EXPECT_EQ(DashboardPageState::statusFilterLabels(), strs({"All", "Unpaid", "Partly paid", "Paid", "Overdue"}));
  page.setStatusFilter(InvoiceStatus::overdue);
  EXPECT_EQ(shown(), strs({"late"}));
  // Paid off elsewhere: the row leaves the overdue list with the notice.
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p3"), QStringLiteral("late"), 21))), std::nullopt);
  // The page's filtered list follows the store through a queued notice, so that has to be
  // delivered before the rows are read.
  test::deliverQueued();
  EXPECT_EQ(shown(), QStringList());
  page.setStatusFilter(InvoiceStatus::paid);
  // In the store's order: "late" was added before "done", though it was paid after it.
  EXPECT_EQ(shown(), strs({"late", "done"}));
  page.setStatusFilter(std::nullopt);
  EXPECT_EQ(shown().size(), 4);

  // A payment whose invoice the company does not hold (as a backup may
  // bring) is kept and listed.
  EXPECT_TRUE(page.unattachedPayments().isEmpty());
  // Brings in an invoice together with a payment that names a different one, "gone", which the
  // store does not hold.
  await(store.restoreInvoice(dueOn(QStringLiteral("extra"), std::nullopt),
                             {paid(QStringLiteral("p9"), QStringLiteral("gone"), 3)}));
  ASSERT_EQ(page.unattachedPayments().size(), 1);
  EXPECT_EQ(page.unattachedPayments()[0].id(), QStringLiteral("p9"));
  await(page._showUnattachedPayments());
  ASSERT_FALSE(context.navigations.empty());
  const auto* message = std::get_if<routes::Message>(&context.navigations.back().route);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title, QStringLiteral("Unattached payments"));
  // No invoice can supply a symbol here, so the company's "$" is used, and the invoice is named by
  // its id.
  EXPECT_TRUE(message->text.endsWith(QStringLiteral("1/3/2025 \u00b7 Cash \u00b7 $3.00 \u00b7 invoice gone")))
      << message->text.toStdString();
}

// Recording a payment needs no special rights, unlike deleting one. The dialog checks the amount
// against what is still due before it closes.
TEST_F(InvoiceStatesTest, EveryMemberRecordsAPaymentWithWhatIsDueProposed) {
  await(store.addInvoice(dueOn(QStringLiteral("inv1"), std::nullopt)));
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p1"), QStringLiteral("inv1"), 1))), std::nullopt);
  actAs(QStringLiteral("manager"));
  DashboardPageState page(context, store);
  PaymentDialogState* dialog = page._showPaymentDialog(page.invoices()[0]);
  ASSERT_NE(dialog, nullptr);
  // Of 21 one is paid, so 20 is proposed, ready to be saved as it is.
  EXPECT_EQ(dialog->amount()->text(), QStringLiteral("20.00"));
  EXPECT_EQ(dialog->summaryText(), QStringLiteral("Total \u20ac21.00 \u00b7 Paid \u20ac1.00 \u00b7 Due \u20ac20.00"));
  EXPECT_FALSE(dialog->mayDeletePayments());
  bool finished = false;
  QObject::connect(dialog, &PaymentDialogState::finished, [&finished] { finished = true; });

  struct Try {
    const char* typed;
    const char* notice;
  };
  // Text that is no number and an empty field get one message, zero and negative amounts another.
  // The last row is a single cent above the 20.00 due and is refused as too much.
  const Try refused[] = {
      {"twelve", "Enter the amount received, for example 125.50."},
      {"", "Enter the amount received, for example 125.50."},
      {"0", "Enter a payment amount greater than zero."},
      {"-3", "Enter a payment amount greater than zero."},
      {"20.01", "The payment of \u20ac20.01 is more than the \u20ac20.00 still due on this invoice."},
  };
  for (const Try& t : refused) {
    context.notices.clear();
    typeInto(dialog->amount(), str(t.typed));
    await(dialog->_save());
    EXPECT_EQ(context.noticeTexts(), QStringList{str(t.notice)}) << t.typed;
    // A refusal leaves the dialog open and free, so the next amount can be typed into it.
    EXPECT_FALSE(finished) << t.typed;
    EXPECT_FALSE(dialog->isSaving()) << t.typed;
  }
  EXPECT_EQ(store.allPayments().size(), 1);

  context.notices.clear();
  // Exactly what is due is allowed; the limit includes it.
  typeInto(dialog->amount(), QStringLiteral("20"));
  typeInto(dialog->note(), QStringLiteral("  wire 42 "));
  dialog->setMethod(PaymentMethod::cheque);
  await(dialog->_save());
  EXPECT_TRUE(finished);
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Payment recorded.")});
  const QList<Payment> payments = store.getPaymentsForInvoice(QStringLiteral("inv1"));
  ASSERT_EQ(payments.size(), 2);
  EXPECT_EQ(payments[1].amount(), 20.0);
  EXPECT_EQ(payments[1].method(), PaymentMethod::cheque);
  // The blanks around the note are dropped, and the one inside it stays.
  EXPECT_EQ(payments[1].note(), QStringLiteral("wire 42"));
  EXPECT_EQ(payments[1].date(), localIso());
  test::deliverQueued();
  // 1 and 20 make up the whole 21, so the row turns to paid once the queued notice has reached the
  // page.
  EXPECT_EQ(page.balanceOf(page.invoices()[0]).status, InvoiceStatus::paid);
}

TEST_F(InvoiceStatesTest, OnlyAdministratorsDeleteAPaymentAndAreAskedFirst) {
  await(store.addInvoice(dueOn(QStringLiteral("inv1"), std::nullopt)));
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p1"), QStringLiteral("inv1"), 5))), std::nullopt);
  DashboardPageState page(context, store);
  actAs(QStringLiteral("manager"));
  PaymentDialogState* dialog = page._showPaymentDialog(page.invoices()[0]);
  // The refusal comes before any question, so no dialog is recorded.
  await(dialog->_deletePayment(dialog->payments()[0]));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Unauthorized. Only Admins can delete records.")});
  EXPECT_TRUE(context.navigations.empty());

  actAs(QStringLiteral("admin"));
  context.notices.clear();
  // Used up in order: the first deletion is declined and the second confirmed.
  context.dialogAnswers = {QVariant(false), QVariant(true)};
  await(dialog->_deletePayment(dialog->payments()[0]));
  EXPECT_EQ(store.allPayments().size(), 1);  // declined
  await(dialog->_deletePayment(dialog->payments()[0]));
  EXPECT_TRUE(store.allPayments().isEmpty());
  // Both questions were recorded, and the dialog did not close itself after the deletion.
  ASSERT_EQ(context.navigations.size(), 2U);
  const auto* asked = std::get_if<routes::Confirm>(&context.navigations[1].route);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->title, QStringLiteral("Delete Payment?"));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Payment deleted.")});
  // The open dialog counts anew from the remaining payments, so the whole 21 is due again.
  EXPECT_EQ(dialog->summaryText(), QStringLiteral("Total \u20ac21.00 \u00b7 Paid \u20ac0.00 \u00b7 Due \u20ac21.00"));
}

// With payments attached a deletion takes more away than the invoice, so it asks first. Its undo
// has to restore the payments as well, equal to the old ones and in the old order.
TEST_F(InvoiceStatesTest, DeletingAnInvoiceWithPaymentsAsksAndUndoBringsThemBack) {
  const Invoice invoice = dueOn(QStringLiteral("inv1"), std::nullopt);
  await(store.addInvoice(invoice));
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p1"), QStringLiteral("inv1"), 5))), std::nullopt);
  ASSERT_EQ(await(store.recordPayment(paid(QStringLiteral("p2"), QStringLiteral("inv1"), 6))), std::nullopt);
  // Kept for comparison after the declined deletion and again after the undo.
  const QList<Payment> before = store.allPayments();
  DashboardPageState page(context, store);

  context.dialogAnswers = {QVariant(false)};
  await(page._delete(invoice));
  ASSERT_EQ(context.navigations.size(), 1U);
  const auto* asked = std::get_if<routes::Confirm>(&context.navigations[0].route);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->text,
            QStringLiteral("This invoice has 2 payments recorded against it. Deleting the invoice deletes them too."));
  EXPECT_EQ(store.allInvoices().size(), 1);
  EXPECT_EQ(store.allPayments(), before);

  context.dialogAnswers = {QVariant(true)};
  // Cleared so that the list below holds the calls of this deletion and nothing from the seeding.
  database.calls.clear();
  await(page._delete(invoice));
  EXPECT_TRUE(store.allInvoices().isEmpty());
  EXPECT_TRUE(store.allPayments().isEmpty());
  // The payments go before their invoice, so a deletion that stops halfway leaves no payment
  // without the invoice it belongs to.
  EXPECT_EQ(database.calls,
            (QStringList{QStringLiteral("remove payments/p1"), QStringLiteral("remove payments/p2"),
                         QStringLiteral("remove invoices/inv1"), QStringLiteral("line deleted invoices/inv1")}));
  ASSERT_EQ(context.notices.size(), 1U);
  context.notices[0].action->onPressed();
  // Waits for the second payment, as the undo goes on after the callback has returned.
  ASSERT_TRUE(waitUntil([&] { return store.allPayments().size() == 2; }));
  EXPECT_EQ(store.allInvoices(), QList<Invoice>{invoice});
  EXPECT_EQ(store.allPayments(), before);
  // The payment is back in the database too, not merely in the store's memory.
  EXPECT_TRUE(database.data.value(QStringLiteral("payments")).contains(QStringLiteral("p2")));
}

TEST_F(InvoiceStatesTest, EachPdfEntryPassesItsCopyWithoutWaiting) {
  const Invoice invoice = addInvoice(QStringLiteral("inv1"), QStringLiteral("ACME"));
  QList<std::pair<QString, QString>> started;
  // The third argument is the function that starts the printing; here it notes which invoice and
  // copy it was given.
  DashboardPageState page(context, store, [&](Invoice printed, QString copy) -> QCoro::Task<> {
    started.append({printed.id(), copy});
    // The lambda is an ordinary function that hands back a finished task, so the note above is
    // made at the moment of the call.
    return nothingToWaitFor();
  });
  // The answer is a position in the list of formats. A dialog closed without a choice gives an
  // invalid value, and 7 lies beyond the list; both start nothing.
  const QList<std::pair<QVariant, const char*>> answers{
      {0, "Original Copy"}, {1, "Customer Copy"}, {2, "Both"}, {QVariant(), ""}, {7, ""}};
  for (const auto& [answer, copyText] : answers) {
    const QString copy = str(copyText);
    SCOPED_TRACE(copyText);
    started.clear();
    context.dialogAnswers.push_back(answer);
    await(page._showPdfOptions(invoice));
    // The question is asked whatever the answer turns out to be.
    EXPECT_TRUE(std::holds_alternative<routes::PdfFormatChoice>(context.navigations.back().route));
    if (copy.isEmpty()) {
      EXPECT_TRUE(started.isEmpty());
    } else {
      ASSERT_EQ(started.size(), 1);
      EXPECT_EQ(started[0], std::make_pair(QStringLiteral("inv1"), copy));
    }
  }
  // The label on the button may differ from the copy that is passed on: "Both (2 Pages)" starts
  // "Both".
  EXPECT_EQ(DashboardPageState::pdfFormats()[2].label, QStringLiteral("Both (2 Pages)"));
}

}  // namespace
}  // namespace venquil
