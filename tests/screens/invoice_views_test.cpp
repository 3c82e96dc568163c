// The invoices page and the invoice editor bound to their states: what each
// role sees on a row, the keyboard of the suggestions and of the page, and
// the line blocks as lines come and go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "screens/invoices/payment_dialog.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/menus.h"
#include "ui/suggestion_field.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// Drives the invoices page and the invoice editor as real widgets, with key presses and button
// clicks, over a store on fakes and a context that records notices and navigations. The fixture
// signs in one staff member of one company, stores three clients and one invoice, and puts each
// page into a window so that focus and layout work. Tests act through the fields and buttons or
// straight on the page's state, then compare the widgets, the state, the store and the recorded
// context. Work that finishes in the event loop needs event turns or a wait before its outcome is
// read.
const QString kCompanyId = QStringLiteral("c1");

class InvoiceViewsTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  // Two of the three clients start with "Birch", so that prefix yields two suggestions while
  // "cedar" yields one. The single invoice is the stored count that the refused save is later
  // measured against.
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Acme")}));
    actAs(QStringLiteral("owner"));
    window.resize(900, 1000);
    for (const char* name : {"Birch Traders", "Birchwood Marine", "Cedar Works"}) {
      await(store.addClient(Client({.id = QStringLiteral("client") + QString::fromUtf8(name),
                                    .companyId = kCompanyId,
                                    .businessName = QString::fromUtf8(name)})));
    }
    await(store.addInvoice(Invoice({.id = QStringLiteral("inv1"),
                                    .companyId = kCompanyId,
                                    .customerName = QStringLiteral("Cedar Works"),
                                    .amount = 21,
                                    .date = QStringLiteral("2025-03-05T00:00:00.000")})));
  }
  // Swaps the signed-in staff member for one with the same id and name but the given role. Call it
  // before building a page whose offers depend on the role.
  void actAs(const QString& role) {
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = kCompanyId, .name = QStringLiteral("Ann"), .role = role}));
  }
  // Makes the page a child of the window, gives it the window's full size and runs one event turn,
  // so that it is laid out before a test reads from it. The window owns the page from here on: a
  // test may delete it early, which also takes it out of the window, but need not.
  template <typename Page>
  Page* show(Page* page) {
    page->setParent(&window);
    page->resize(window.size());
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus only within the active window, and the tests depend on setFocus()
    // and on fields noticing that focus has left them.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    return page;
  }

  // Declared before the window so that it is destroyed after it: members go in reverse order, so a
  // page still in the window dies while the context it was given exists. The store lives in a base
  // class and goes later still.
  test::RecordingContext context;
  QWidget window;
};

// One pass per role over the same second invoice. The expected menu follows store.isAdmin(): four
// entries counting the divider, or the payment entry alone. Each pass must undo its payment and
// delete its page, or the next one starts from a paid row.
TEST_F(InvoiceViewsTest, EveryMemberRecordsAPaymentFromTheRowMenuAndAdministratorsAlsoEditAndDelete) {
  // Its amount of 10 differs from the 21 of the invoice in SetUp, so reading the wrong row shows
  // up in the due amount.
  await(store.addInvoice(Invoice({.id = QStringLiteral("inv2"),
                                  .companyId = kCompanyId,
                                  .customerName = QStringLiteral("Cedar Works"),
                                  .amount = 10,
                                  .date = QStringLiteral("2025-03-05T00:00:00.000"),
                                  .items = {InvoiceItem({.name = QStringLiteral("Oak"), .qty = 1, .rate = 10})}})));
  for (const char* role : {"owner", "Staff"}) {
    SCOPED_TRACE(role);
    actAs(QString::fromUtf8(role));
    auto* page = show(new DashboardPage(context, store, [](Invoice, QString) -> QCoro::Task<> { co_return; }));
    const QModelIndex row = page->model().index(1, 0);
    const bool admin = store.isAdmin();
    EXPECT_TRUE(row.data(ui::card_role::hasMenu).toBool());
    EXPECT_EQ(row.data(ui::card_role::actionTips).toStringList(), QStringList{QStringLiteral("Generate PDF")});
    // Nothing paid and no due date: unpaid, all of it due.
    EXPECT_EQ(row.data(ui::card_role::badgeText).toString(), QStringLiteral("Unpaid"));
    EXPECT_EQ(row.data(ui::card_role::trailingNote).toString(), QStringLiteral("Due $10.00"));
    EXPECT_NE(page->addButton(), nullptr);
    page->openRowMenu(1);
    ASSERT_TRUE(page->rowMenu()->isVisible());
    const QList<ui::MenuEntry> entries = page->rowMenu()->entries();
    // A wrong count has to stop the test here, because the checks below index as far as entry 3.
    ASSERT_EQ(entries.size(), admin ? 4 : 1);
    EXPECT_EQ(entries[0].text, QStringLiteral("Record payment"));
    if (admin) {
      EXPECT_EQ(entries[1].text, QStringLiteral("Edit"));
      EXPECT_EQ(entries[2].kind, ui::MenuEntry::Kind::divider);
      EXPECT_EQ(entries[3].text, QStringLiteral("Delete"));
      EXPECT_TRUE(entries[3].destructive);
    }
    page->rowMenu()->close();

    // The dialog proposes what is due, and Enter in the amount records it.
    page->state()->_showPaymentDialog(page->model().at(1));
    // The call above is not awaited, so an event turn runs before the dialog is looked up.
    QCoreApplication::processEvents();
    PaymentDialog* dialog = page->paymentDialog();
    ASSERT_NE(dialog, nullptr);
    ui::TextField* amount = dialog->amountField();
    // 10 less no payments leaves 10.00, as bare digits without the "$" of the row, since this text
    // is what gets edited and recorded.
    EXPECT_EQ(amount->text(), QStringLiteral("10.00"));
    amount->editor()->setFocus();
    QTest::keyClick(amount->editor(), Qt::Key_Return);
    // Enter starts a save that the test has no task to await, so it polls the store: up to 500
    // turns of at most 10 ms, about five seconds at worst. The assertion after the loop reports a
    // payment that never came.
    for (int turn = 0; turn < 500 && store.allPayments().isEmpty(); ++turn)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(store.allPayments().size(), 1);
    // The payment is in the store by now; what is still queued is delivered before the row is read
    // again.
    test::deliverQueued();
    EXPECT_EQ(page->model().index(1, 0).data(ui::card_role::badgeText).toString(), QStringLiteral("Paid"));
    EXPECT_EQ(page->model().index(1, 0).data(ui::card_role::trailingNote).toString(), QString());
    // The next member starts from an unpaid invoice again.
    actAs(QStringLiteral("owner"));
    // first() is valid because exactly one payment was asserted above. Were it left in place, the
    // next pass would find a paid invoice, and its polling loop would end before its own payment
    // arrived.
    await(store.deletePayment(store.allPayments().first().id()));
    delete page;
  }
}

TEST_F(InvoiceViewsTest, ArrowsAndEnterPickASuggestionAndEscAsksOnceTheListIsClosed) {
  auto* editor = show(new AddInvoiceScreen(context, store, std::nullopt));
  ui::SuggestionField* client = editor->clientField();
  client->editor()->setFocus();
  // Capitals on purpose: the match against "Birch" must ignore case.
  QTest::keyClicks(client->editor(), QStringLiteral("BIRCH"));
  ASSERT_TRUE(client->isListShown());
  EXPECT_EQ(client->suggestions(), (QStringList{QStringLiteral("Birch Traders"), QStringLiteral("Birchwood Marine")}));
  // One Down leads to the second suggestion, so the first is already the current one when the list
  // opens.
  QTest::keyClick(client->editor(), Qt::Key_Down);
  QTest::keyClick(client->editor(), Qt::Key_Return);
  ASSERT_TRUE(editor->state()->selectedClient().has_value());
  EXPECT_EQ(editor->state()->selectedClient()->businessName(), QStringLiteral("Birchwood Marine"));
  EXPECT_TRUE(editor->showsBillTo());

  // Selects the picked name so that the next keys replace it instead of being added to its end.
  QTest::keyClick(client->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(client->editor(), QStringLiteral("cedar"));
  ASSERT_TRUE(client->isListShown());
  QTest::keyClick(client->editor(), Qt::Key_Escape);
  EXPECT_FALSE(client->isListShown());
  EXPECT_TRUE(context.navigations.empty()) << "the first Esc only closes the list";
  // Typing alone never changed the client.
  EXPECT_EQ(editor->state()->selectedClient()->businessName(), QStringLiteral("Birchwood Marine"));
  // A client was picked: Esc asks before it is lost, and "Discard" leaves.
  context.dialogAnswers = {true};
  QTest::keyClick(client->editor(), Qt::Key_Escape);
  // Asking and leaving run on after the key press, so the test waits up to two seconds for both
  // records: the dialog, then the pop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return context.navigations.size() == 2U; }, 2000));
  EXPECT_EQ(context.navigations[0].kind, Kind::dialog);
  EXPECT_EQ(context.navigations[1].kind, Kind::pop);
  // An invalid QVariant means the page closed without handing back a result.
  EXPECT_FALSE(context.navigations[1].result.isValid());
}

TEST_F(InvoiceViewsTest, LineBlocksFollowTheirLinesWhenOneAboveGoes) {
  auto* editor = show(new AddInvoiceScreen(context, store, std::nullopt));
  // A new editor has one line, so two clicks make the three asserted below.
  editor->addItemButton()->click();
  editor->addItemButton()->click();
  ASSERT_EQ(editor->state()->lineCount(), 3);
  // Cleared first, because typed keys are added to whatever the field already holds.
  editor->rateField(2)->setText(QString());
  QTest::keyClicks(editor->rateField(2)->editor(), QStringLiteral("4"));
  // Removes the middle line, so the one with rate 4 moves from index 2 to index 1. The checks that
  // follow would fail if its block still wrote to the old index.
  editor->removeButton(1)->click();
  ASSERT_EQ(editor->state()->lineCount(), 2);

  // The block that moved up edits its own line, and leaving a field writes its plain form.
  ui::TextField* qty = editor->qtyField(1);
  qty->editor()->setFocus();
  qty->setText(QString());
  QTest::keyClicks(qty->editor(), QStringLiteral("2.5"));
  EXPECT_EQ(qty->text(), QStringLiteral("2.5"));
  // 2.5 times the rate of 4 typed before the move gives 10.00, which proves that the quantity and
  // the rate belong to the same line.
  EXPECT_EQ(editor->lineAmountText(1), QStringLiteral("$10.00"));
  ui::TextField* tax = editor->taxField(1);
  tax->editor()->setFocus();
  tax->setText(QString());
  QTest::keyClicks(tax->editor(), QStringLiteral("7"));
  EXPECT_EQ(tax->text(), QStringLiteral("7"));
  // Tab takes the focus away, and that is when "7" is rewritten as "7.0"; until then the text
  // stays as typed. The quantity lost focus earlier and keeps "2.5", which is already in plain
  // form.
  QTest::keyClick(tax->editor(), Qt::Key_Tab);
  EXPECT_EQ(tax->text(), QStringLiteral("7.0"));
  EXPECT_EQ(qty->text(), QStringLiteral("2.5"));
  tax->setText(QStringLiteral("0"));
  EXPECT_EQ(editor->totalTexts(), (QStringList{QStringLiteral("$10.00"), QStringLiteral("$0.00"),
                                               QStringLiteral("$10.00"), QStringLiteral("$10.00")}));

  // The only line left keeps its block.
  editor->removeButton(0)->click();
  // Two lines were left: the first click removes one, and this one is refused with a notice, so
  // the count stays at 1.
  editor->removeButton(0)->click();
  EXPECT_EQ(editor->state()->lineCount(), 1);
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("At least one item is required.")});

  // Ctrl+Enter saves from anywhere: without a client it says what is missing.
  QTest::keyClick(editor->qtyField(0)->editor(), Qt::Key_Return, Qt::ControlModifier);
  // Looks at the last notice because the refusal to remove the only line is still recorded before
  // it.
  EXPECT_EQ(context.noticeTexts().last(), QStringLiteral("Please select a client and add at least one item."));
}

// The cases cover a long amount, a negative one and a short one: 1000 x 12345.67 = 12345670.00,
// -250 x 4000.5 = -1000125.00 and 2 x 3 = 6.00. The minus stands after the "$", and digits are not
// grouped.
TEST_F(InvoiceViewsTest, LongLineAmountsShowWholeWithTheirSignAndSymbol) {
  auto* editor = show(new AddInvoiceScreen(context, store, std::nullopt));
  editor->addItemButton()->click();
  editor->addItemButton()->click();
  const struct {
    const char* qty;
    const char* rate;
    const char* shown;
  } cases[] = {{"1000", "12345.67", "$12345670.00"}, {"-250", "4000.5", "$-1000125.00"}, {"2", "3", "$6.00"}};
  for (int row = 0; row < 3; ++row) {
    editor->state()->qtyText(row)->setText(QString::fromUtf8(cases[row].qty));
    editor->state()->rateText(row)->setText(QString::fromUtf8(cases[row].rate));
  }
  // Widths are settled by layout, so an event turn has to pass before they are measured.
  QCoreApplication::processEvents();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(cases[row].shown);
    const ui::Label* amount = editor->lineAmountLabel(row);
    EXPECT_EQ(editor->lineAmountText(row), QString::fromUtf8(cases[row].shown));
    // The column is wide enough for every character of it.
    EXPECT_GE(amount->contentsRect().width(), amount->fontMetrics().horizontalAdvance(amount->text()));
    // The lower bound matters when the amounts are short, as "$6.00" would be on its own.
    EXPECT_GE(amount->width(), 80);
    // One width for all lines, so their fields stay in columns.
    EXPECT_EQ(amount->width(), editor->lineAmountLabel(0)->width());
  }

  // Beyond what any column holds, the middle gives way, visibly, and the whole figure is the tool tip.
  editor->state()->qtyText(0)->setText(QStringLiteral("1e20"));
  editor->state()->rateText(0)->setText(QStringLiteral("1e20"));
  const ui::Label* amount = editor->lineAmountLabel(0);
  const QString whole = editor->state()->lineAmount(0);
  // 1e20 x 1e20 is 1 followed by 40 zeros: 41 digits, plus "$" and ".00", make 45 characters.
  ASSERT_EQ(whole.size(), 45);
  EXPECT_TRUE(amount->text().contains(QChar(0x2026))) << amount->text().toStdString();
  EXPECT_TRUE(amount->text().startsWith(QStringLiteral("$1")));
  EXPECT_TRUE(amount->text().endsWith(QStringLiteral(".00")));
  EXPECT_EQ(amount->toolTip(), whole);
  EXPECT_GE(amount->contentsRect().width(), amount->fontMetrics().horizontalAdvance(amount->text()));
}

TEST_F(InvoiceViewsTest, ANumberThatDoesNotReadIsMarkedAndStopsTheSaveThere) {
  auto* editor = show(new AddInvoiceScreen(context, store, std::nullopt));
  const QString notANumber = QStringLiteral("Not a number: use digits with a point, for example 4.99");
  // A client is picked first so that the save below cannot be refused for a missing one; only the
  // rate is left to stop it.
  ui::SuggestionField* client = editor->clientField();
  client->editor()->setFocus();
  QTest::keyClicks(client->editor(), QStringLiteral("cedar"));
  // With a single suggestion Down still ends on it, so the same two keys pick it.
  QTest::keyClick(client->editor(), Qt::Key_Down);
  QTest::keyClick(client->editor(), Qt::Key_Return);
  ASSERT_TRUE(editor->state()->selectedClient().has_value());

  ui::TextField* rate = editor->rateField(0);
  rate->editor()->setFocus();
  rate->setText(QString());
  QTest::keyClicks(rate->editor(), QStringLiteral("4,99"));
  EXPECT_EQ(editor->lineErrorText(0), QString()) << "no mark while typing";
  // Leaving the field is what judges the text. Unreadable text is kept as typed and not rewritten,
  // so the user can correct it.
  QTest::keyClick(rate->editor(), Qt::Key_Tab);
  EXPECT_EQ(rate->text(), QStringLiteral("4,99"));
  EXPECT_EQ(rate->errorText(), notANumber);
  EXPECT_EQ(editor->lineErrorText(0), notANumber);
  // The mark belongs to the rate alone, although the line as a whole reports the error too.
  EXPECT_EQ(editor->qtyField(0)->errorText(), QString());

  editor->saveButton()->click();
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_EQ(store.allInvoices().size(), 1) << "only the one there before";
  EXPECT_EQ(QApplication::focusWidget(), rate->editor()) << "the save goes back to the field";

  // A new text clears both marks at once, without the field having to be left again.
  rate->setText(QStringLiteral("4.99"));
  EXPECT_EQ(rate->errorText(), QString());
  EXPECT_EQ(editor->lineErrorText(0), QString());
}

TEST_F(InvoiceViewsTest, EmptyingTheClientFieldBringsTheNameBackReadyToBeTypedOver) {
  auto* editor = show(new AddInvoiceScreen(context, store, std::nullopt));
  ui::SuggestionField* client = editor->clientField();
  client->editor()->setFocus();
  QTest::keyClicks(client->editor(), QStringLiteral("cedar"));
  QTest::keyClick(client->editor(), Qt::Key_Down);
  QTest::keyClick(client->editor(), Qt::Key_Return);
  ASSERT_TRUE(editor->state()->selectedClient().has_value());

  // Select all and Backspace empty the field, yet the picked client is still set, so its name
  // comes back.
  QTest::keyClick(client->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(client->editor(), Qt::Key_Backspace);
  EXPECT_EQ(client->text(), QStringLiteral("Cedar Works"));
  // The event turn lets the field settle before typing goes on. The text must then be "bir" and
  // not "Cedar Worksbir": the restored name is replaced by the first key.
  QCoreApplication::processEvents();
  QTest::keyClicks(client->editor(), QStringLiteral("bir"));
  EXPECT_EQ(client->text(), QStringLiteral("bir"));
  EXPECT_TRUE(client->isListShown());
  // Typing a new search leaves the picked client in place; it changes when a suggestion is picked.
  EXPECT_EQ(editor->state()->selectedClient()->businessName(), QStringLiteral("Cedar Works"));
}

}  // namespace
}  // namespace venquil
