// Invoices through the real window, offscreen, on a temporary embedded
// engine: the owner writes one from a new client and product, changes it,
// prints it, deletes it, takes the delete back and finds it after a restart.
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "journey_steps.h"
#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "services/invoice_pdf_service.h"
#include "support/print.h"
#include "ui/card.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "ui/suggestion_field.h"

namespace venquil {
namespace {

using test::chooseInRowMenu;
using test::clearNotices;
using test::fillAndSave;
using test::notice;
using test::openArea;
using test::openNewCompany;
using test::shown;
using test::type;

// The area numbers go to the shell's select() through openArea. They must match the shell's order:
// with a wrong one the page has another type, openArea gives null and the test stops there.
constexpr int kInvoicesArea = 0;
constexpr int kClientsArea = 1;
constexpr int kProductsArea = 2;

// Keeps the documents the PDF service hands over instead of showing them.
class CapturingHandOver : public PrintHandOver {
 public:
  // The service holds one hand-over for the whole process. The constructor puts this object in and
  // the destructor takes it out, so no pointer to a dead object stays behind.
  CapturingHandOver() { InvoicePdfService::setPrintHandOver(this); }
  ~CapturingHandOver() override { InvoicePdfService::setPrintHandOver(nullptr); }
  // A coroutine that never waits: the job is stored and the task is done, so the service carries
  // on as if the print had finished.
  QCoro::Task<void> layoutAndPrint(PrintJob job) override {
    jobs.push_back(std::move(job));
    co_return;
  }
  std::vector<PrintJob> jobs;
};

// Gives the amount as the card shows it, currency sign and rounding included.
QString amountOf(const DashboardPage* page, int row) {
  return page->model().index(row, 0).data(ui::card_role::trailingText).toString();
}

// Types into a suggestion field and takes the highlighted suggestion with Enter.
void typeAndPick(ui::SuggestionField* field, const QString& text) {
  field->editor()->setFocus();
  type(field, text);
  // Enter picks a suggestion only while the list is open. A failed ASSERT leaves just this helper,
  // which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(field->isListShown()) << text.toStdString();
  QTest::keyClick(field->editor(), Qt::Key_Return);
}

// Replaces a number field's text as typed, then leaves it.
void retype(ui::TextField* field, const QString& text) {
  field->editor()->setFocus();
  // Emptied first, so that the typed text replaces the old value instead of joining it. The Tab
  // moves the focus on, as a user leaving the field would.
  field->setText(QString());
  type(field, text);
  QTest::keyClick(field->editor(), Qt::Key_Tab);
}

TEST(InvoicesJourney, TheOwnerWritesChangesPrintsDeletesAndRestoresAnInvoice) {
  // Declared before the driver and so destroyed after it: the hand-over stays valid for as long as
  // an application object may print.
  CapturingHandOver printer;
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_NO_FATAL_FAILURE(openNewCompany(app));

    ClientsScreen* clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    clients->addButton()->click();
    // The texts go to the editor's fields by position, so their order here must follow the order
    // of fields().
    ASSERT_NO_FATAL_FAILURE(fillAndSave<AddClientScreen>(
        app, {QStringLiteral("Birch Traders"), QStringLiteral("Cy Dale"), QStringLiteral("cy@birch.test"),
              QStringLiteral("555"), QStringLiteral("1 Road")}));
    InventoryScreen* items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    items->addButton()->click();
    ASSERT_NO_FATAL_FAILURE(fillAndSave<AddCatalogItemScreen>(
        app, {QStringLiteral("Bolt"), QStringLiteral("B-1"), QStringLiteral("12.5")}));

    DashboardPage* page = openArea<DashboardPage>(app, kInvoicesArea);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleBar()->title(), QStringLiteral("Invoices Dashboard"));
    EXPECT_TRUE(page->showsEmpty());
    page->addButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddInvoiceScreen>(app.nav()) != nullptr; }, 5000));
    AddInvoiceScreen* editor = shown<AddInvoiceScreen>(app.nav());
    EXPECT_FALSE(editor->showsBillTo());
    // Typed in capitals to show that the search ignores case. The product below is found by its
    // code, B-1, and not by its name, Bolt.
    ASSERT_NO_FATAL_FAILURE(typeAndPick(editor->clientField(), QStringLiteral("BIRCH")));
    EXPECT_TRUE(editor->showsBillTo());
    ASSERT_NO_FATAL_FAILURE(typeAndPick(editor->itemField(0), QStringLiteral("b-1")));
    // Picking the product fills in the rate from its saved price.
    EXPECT_EQ(editor->rateField(0)->text(), QStringLiteral("12.5"));
    retype(editor->qtyField(0), QStringLiteral("2"));
    EXPECT_EQ(editor->qtyField(0)->text(), QStringLiteral("2.0"));
    retype(editor->taxField(0), QStringLiteral("5"));
    // 2 x 12.5 gives 25.00, 5 percent tax on that is 1.25, and together they make 26.25.
    EXPECT_EQ(editor->lineAmountText(0), QStringLiteral("$25.00"));
    EXPECT_EQ(editor->totalTexts(), (QStringList{QStringLiteral("$25.00"), QStringLiteral("$1.25"),
                                                 QStringLiteral("$26.25"), QStringLiteral("$26.25")}));
    clearNotices(app);
    editor->saveButton()->click();
    // The row comes with the store's notice, the editor closes once the
    // write is done.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown<AddInvoiceScreen>(app.nav()) == nullptr && !page->state()->isBusy(); }, 10000));
    ASSERT_EQ(page->model().rowCount(), 1);
    EXPECT_EQ(notice(app), QStringLiteral("Invoice saved successfully!"));
    EXPECT_EQ(page->model().index(0, 0).data(ui::card_role::title).toString(), QStringLiteral("Birch Traders"));
    EXPECT_EQ(amountOf(page, 0), QStringLiteral("$26.25"));
    // Kept to prove that the edit, the restored delete and the restart all concern the same
    // invoice and not a copy.
    const QString id = page->model().at(0).id();

    chooseInRowMenu(page, 0, QStringLiteral("Edit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddInvoiceScreen>(app.nav()) != nullptr; }, 5000));
    editor = shown<AddInvoiceScreen>(app.nav());
    EXPECT_EQ(editor->clientField()->text(), QStringLiteral("Birch Traders"));
    retype(editor->qtyField(0), QStringLiteral("3"));
    editor->saveButton()->click();
    // 3 x 12.5 is 37.50, the tax 1.875, the sum 39.375, shown as $39.38. Waiting for the new
    // amount also waits for the changed row to reach the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return amountOf(page, 0) == QStringLiteral("$39.38"); }, 10000));
    EXPECT_EQ(page->model().at(0).id(), id);

    page->generatePdf(0);
    ui::ListDialog* formats = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Looked up again on each turn, as the dialog may not exist yet when the wait begins.
          formats = app.window.findChild<ui::ListDialog*>();
          return formats != nullptr && formats->isVisible();
        },
        5000));
    EXPECT_EQ(formats->title(), QStringLiteral("Select PDF Format"));
    for (ui::ListRow* row : formats->findChildren<ui::ListRow*>()) {
      // If no row had this title nothing would be clicked, and the wait for the print job below
      // would fail.
      if (row->title() == QStringLiteral("Both (2 Pages)")) row->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobs.size() == 1; }, 20000));
    EXPECT_EQ(printer.jobs[0].name, QStringLiteral("Invoice_") + id + QStringLiteral(".pdf"));
    // A PDF file starts with this signature, so the check tells a real document from an empty or
    // broken one.
    EXPECT_TRUE(printer.jobs[0].pdf.startsWith("%PDF"));
    EXPECT_EQ(printer.jobs[0].pageCount, 2);

    clearNotices(app);
    chooseInRowMenu(page, 0, QStringLiteral("Delete"));
    // The row goes with the store's notice; the page's own notice follows
    // once the write is done.
    ui::Notices* notices = ui::Notices::of(app.nav());
    // The notice has to be there as well as the row gone, because the next lines read its message
    // and click its action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().rowCount() == 0 && notices->current() != nullptr; }, 10000));
    EXPECT_TRUE(page->showsEmpty());
    EXPECT_EQ(notices->current()->message, QStringLiteral("Invoice deleted."));
    // The action is painted inside the notices widget and is no button of its own, so the click is
    // aimed at the middle of its rectangle.
    QTest::mouseClick(notices, Qt::LeftButton, {}, notices->actionRect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().rowCount() == 1; }, 10000));
    EXPECT_EQ(page->model().at(0).id(), id);
  }
  {
    // The second run signs nobody in: the saved session must lead to the shell. The blocks keep
    // pointers into the first run from being used after it has ended.
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    MockDbService& store = app.backend.store();
    const QString companyId = store.currentCompany()->id();
    // The rest of the company's records load behind the shell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.getInvoicesForCompany(companyId).size() == 1; }, 10000));
    // The page shown before the records arrived follows them.
    DashboardPage* page = openArea<DashboardPage>(app, kInvoicesArea);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->model().rowCount(), 1);
    EXPECT_EQ(amountOf(page, 0), QStringLiteral("$39.38"));
    // The quantity is the edited 3 and not the first 2, so the change itself was stored.
    EXPECT_EQ(page->model().at(0).items().at(0).qty(), 3);
  }
}

}  // namespace
}  // namespace venquil
