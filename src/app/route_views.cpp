/*
 * Turns a route value into the widget that shows it. RouteViews::operator() first swaps a page for
 * a message page when the store or the sign-in service is missing, then visits the variant, where
 * the matching branch builds one screen from the screen context and the handed-in services. Dialog
 * routes with only text or a list are built by the helpers at the top, which return the dialog
 * unopened and send its answer through ui::closeDialog. The start-up page and the main shell get
 * this same object, so the views inside them come from the same visit.
 */
#include "app/route_views.h"

#include "app/app_startup.h"
#include "app/main_shell.h"
#include "screens/activity/activity_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/profile_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "services/mock_db_service.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/scaffold.h"

namespace venquil {
namespace {

// Joins a set of lambdas into one callable by inheriting from them and pulling in their call
// operators, so std::visit picks the branch by the route's type. There is no catch-all lambda
// below; adding one would silence the compile error for a new route without a view. No deduction
// guide is declared, so `Overloaded{...}` needs C++20.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// The close button answers an empty QVariant, so the asker learns that the message is over but
// gets no value.
QWidget* messageDialog(const routes::Message& message) {
  auto* dialog = new ui::Dialog;
  dialog->setTitle(message.title);
  auto* body = new ui::Label(message.text, ui::text::mutedLine);
  body->setWordWrap(true);
  dialog->setContent(body);
  // Clicks outside and Esc are separate switches and have to move together: with `dismissible`
  // false and only one of them set, the message could still be left without its button.
  dialog->setDismissible(message.dismissible);
  dialog->setEscapeCloses(message.dismissible);
  ui::Button* close =
      dialog->addAction(message.closeLabel, message.raised ? ui::ButtonKind::elevated : ui::ButtonKind::text);
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, QVariant()); });
  dialog->setDefaultAction(close);
  return dialog;
}

// Three outcomes are possible: false from the cancel button, true from the confirm button, and an
// empty answer when the dialog is left another way.
QWidget* confirmDialog(const routes::Confirm& confirm) {
  auto* dialog = new ui::Dialog;
  dialog->setTitle(confirm.title);
  auto* body = new ui::Label(confirm.text, ui::text::mutedLine);
  body->setWordWrap(true);
  dialog->setContent(body);
  ui::Button* no = dialog->addAction(confirm.cancelLabel);
  QObject::connect(no, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, false); });
  ui::Button* yes = dialog->addAction(confirm.confirmLabel);
  // A destructive question changes the button's tone alone; the answers and the default action are
  // the same as for other questions.
  if (confirm.destructive) yes->setTone(ui::ButtonTone::danger);
  QObject::connect(yes, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, true); });
  // Enter answers yes; Esc and a click on the scrim answer nothing, which
  // the asking state reads as no.
  dialog->setDefaultAction(yes);
  return dialog;
}

// Answers the position of the chosen entry; Cancel, Esc and a click outside
// answer nothing.
QWidget* pdfFormatDialog() {
  // Matched to the formats by position, so the order here must follow
  // DashboardPageState::pdfFormats(). A fourth format would have i = 3, past the end of this list,
  // and get Icon::none instead of a failed lookup.
  const QList<ui::Icon> icons{ui::Icon::fileCopy, ui::Icon::person, ui::Icon::contentCopy};
  QList<ui::ListDialog::Entry> entries;
  const QList<DashboardPageState::PdfFormat>& formats = DashboardPageState::pdfFormats();
  for (int i = 0; i < formats.size(); ++i)
    entries.append({.text = formats.at(i).label, .icon = icons.value(i, ui::Icon::none)});
  auto* dialog = new ui::ListDialog(QStringLiteral("Select PDF Format"), entries);
  // Entries were appended in the order of pdfFormats(), so the index answered here can be used
  // directly as a position in that list.
  QObject::connect(dialog, &ui::ListDialog::chosen, dialog, [dialog](int index) { ui::closeDialog(dialog, index); });
  ui::Button* cancel = dialog->addAction(QStringLiteral("Cancel"));
  // The answer is an empty QVariant and not a number, because 0 is the first format. Since toInt()
  // on an empty QVariant also gives 0, the asker has to test for validity first.
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, QVariant()); });
  return dialog;
}

}  // namespace

// The widget is made with new and not kept here, so it belongs to the caller. `context` is passed
// on by reference and has to outlive the view.
QWidget* RouteViews::operator()(const Route& route, ScreenContext& context) const {
  const RouteServices& s = services_;
  // The page branches below dereference `s.auth` and `s.store` without a test of their own and
  // rely on this one.
  const bool started = s.store != nullptr && s.auth.has_value();
  // Every page but the start-up one needs the backend.
  if (!started && !isDialog(route) && !std::holds_alternative<routes::AppStartup>(route)) {
    return makeMessagePage(QStringLiteral("Venquil Accounts could not start"), s.backendError);
  }
  // The start-up page's callback keeps a reference to this object, not a copy, so the RouteViews
  // must live as long as that page can ask for a child view.
  const RouteViews& self = *this;
  return std::visit(
      Overloaded{
          [&](const routes::AppStartup&) -> QWidget* {
            // Takes the pointers as they are, null included, because this route is let through
            // even when the backend did not start; the reason goes to the page as `backendError`.
            auto* state = new AppStartupState(s.signIn, s.store);
            return new AppStartup(
                state, [&self, &context](const Route& child) { return self(child, context); }, s.backendError);
          },
          [&](const routes::Login&) -> QWidget* { return new LoginScreen(context, *s.auth, *s.store); },
          [&](const routes::Signup&) -> QWidget* { return new SignupScreen(context, *s.auth, *s.store); },
          [&](const routes::CompanySelection& r) -> QWidget* {
            return new CompanySelectionScreen(context, *s.auth, *s.store, r.userEmail);
          },
          [&](const routes::StaffLogin& r) -> QWidget* { return new StaffLoginScreen(context, *s.store, r.company); },
          [&](const routes::MainShell&) -> QWidget* { return new MainShell(context, *s.auth, *s.store, self); },
          [&](const routes::InvoicesArea&) -> QWidget* { return new DashboardPage(context, *s.store); },
          [&](const routes::ClientsArea&) -> QWidget* { return new ClientsScreen(context, *s.store); },
          [&](const routes::ProductsArea&) -> QWidget* { return new InventoryScreen(context, *s.store); },
          [&](const routes::LedgerArea&) -> QWidget* { return new ChartOfAccountsScreen(context, *s.store); },
          [&](const routes::SettingsArea&) -> QWidget* {
            // Files, backups and drive stay pointers here, unlike the store, because RouteServices
            // lets them be null.
            return new SettingsScreen(context, *s.store, s.files, s.backups, s.drive);
          },
          [&](const routes::ProfileSettings&) -> QWidget* {
            return new ProfileSettingsScreen(context, *s.store, s.files);
          },
          [&](const routes::CompanySettings&) -> QWidget* {
            return new CompanySettingsScreen(context, *s.auth, *s.store, s.files);
          },
          [&](const routes::JournalEntries&) -> QWidget* { return new JournalEntriesScreen(context, *s.store); },
          [&](const routes::JournalEntryEditor& r) -> QWidget* {
            // One screen class serves both reading and editing; the flag carried by the route
            // decides which.
            return new AddJournalEntryScreen(context, *s.store, r.entry, r.readOnly);
          },
          [&](const routes::Message& r) -> QWidget* { return messageDialog(r); },
          [&](const routes::Confirm& r) -> QWidget* { return confirmDialog(r); },
          [&](const routes::ClientEditor& r) -> QWidget* {
            return new AddClientScreen(context, *s.store, r.client, r.readOnly);
          },
          [&](const routes::CatalogItemEditor& r) -> QWidget* {
            return new AddCatalogItemScreen(context, *s.store, r.item, r.readOnly);
          },
          [&](const routes::InvoiceEditor& r) -> QWidget* {
            return new AddInvoiceScreen(context, *s.store, r.invoice);
          },
          [&](const routes::PdfFormatChoice&) -> QWidget* { return pdfFormatDialog(); },
          [&](const routes::StaffManagement&) -> QWidget* { return new StaffManagementScreen(context, *s.store); },
          [&](const routes::Reports&) -> QWidget* { return new ReportsScreen(context, *s.store, s.files); },
          [&](const routes::Activity&) -> QWidget* { return new ActivityScreen(context, *s.store); },
      },
      route);
}

}  // namespace venquil
