#pragma once
// Where a screen can send the user, as plain values. A state asks its context
// for a route; the application turns the route into a view. Tests compare
// routes instead of looking for widgets.
#include <QString>
#include <optional>
#include <variant>

#include <optional>

#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"

namespace venquil::routes {

// Pages.
struct AppStartup {};
struct Login {};
struct Signup {};
struct CompanySelection {
  QString userEmail;
};
struct StaffLogin {
  Company company;
};
struct MainShell {};
// The work areas of the main shell, one page each.
struct InvoicesArea {};
struct ClientsArea {};
struct ProductsArea {};
struct LedgerArea {};
struct SettingsArea {};
// Pushed from the main shell's account menu.
struct ProfileSettings {};
struct CompanySettings {};
// The record editors pushed from the Clients and Products areas: a new record
// when none is given; a given one is edited, or only shown when read-only.
struct ClientEditor {
  std::optional<Client> client;
  bool readOnly = false;
};
struct CatalogItemEditor {
  std::optional<CatalogItem> item;
  bool readOnly = false;
};

// The ledger's pages, pushed over the shell.
struct JournalEntries {};
// The reports of the company's books, pushed from the ledger's pages.
struct Reports {};
// Without an entry the editor writes a new one.
struct JournalEntryEditor {
  std::optional<JournalEntry> entry;
  bool readOnly = false;
};

// The invoice editor, pushed from the Invoices area: a new invoice when none
// is given.
struct InvoiceEditor {
  std::optional<Invoice> invoice;
};
// Pushed from the settings page.
struct StaffManagement {};
struct Activity {};

// Dialogs, shown over the current page and awaited for their answer.
// A message with one button to close it; answers nothing.
struct Message {
  QString title;
  QString text;
  QString closeLabel = QStringLiteral("Close");
  bool dismissible = true;  // whether a click outside or Esc closes it
  bool raised = false;      // the button raised rather than a text button
};
// A yes/no question; answers true for the confirming button.
struct Confirm {
  QString title;
  QString text;
  QString confirmLabel = QStringLiteral("OK");
  QString cancelLabel = QStringLiteral("Cancel");
  bool destructive = false;  // the confirming button in the error colour
};
// The copies an invoice's PDF can hold; answers the position of the chosen
// entry in DashboardPageState::pdfFormats().
struct PdfFormatChoice {};

}  // namespace venquil::routes

namespace venquil {

using Route =
    std::variant<routes::AppStartup, routes::Login, routes::Signup, routes::CompanySelection, routes::StaffLogin,
                 routes::MainShell, routes::InvoicesArea, routes::ClientsArea, routes::ProductsArea, routes::LedgerArea,
                 routes::SettingsArea, routes::ProfileSettings, routes::CompanySettings, routes::Message,
                 routes::Confirm, routes::JournalEntries, routes::JournalEntryEditor, routes::ClientEditor,
                 routes::CatalogItemEditor, routes::InvoiceEditor, routes::PdfFormatChoice, routes::StaffManagement,
                 routes::Reports, routes::Activity>;

// Whether the route is a dialog rather than a page.
inline bool isDialog(const Route& route) {
  return std::holds_alternative<routes::Message>(route) || std::holds_alternative<routes::Confirm>(route) ||
         std::holds_alternative<routes::PdfFormatChoice>(route);
}

}  // namespace venquil
