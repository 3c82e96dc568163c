#include "app/route_views.h"

#include "app/app_startup.h"
#include "app/main_shell.h"
#include "app/placeholder_page.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/profile_settings_screen.h"
#include "services/mock_db_service.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/scaffold.h"

namespace venquil {
namespace {

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

QWidget* messageDialog(const routes::Message& message) {
  auto* dialog = new ui::Dialog;
  dialog->setTitle(message.title);
  auto* body = new ui::Label(message.text, &ui::Typography::bodyMedium, &ui::ColorScheme::onSurfaceVariant);
  body->setWordWrap(true);
  dialog->setContent(body);
  dialog->setDismissible(message.dismissible);
  dialog->setEscapeCloses(message.dismissible);
  ui::Button* close = dialog->addAction(message.closeLabel);
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, QVariant()); });
  return dialog;
}

QWidget* confirmDialog(const routes::Confirm& confirm) {
  auto* dialog = new ui::Dialog;
  dialog->setTitle(confirm.title);
  auto* body = new ui::Label(confirm.text, &ui::Typography::bodyMedium, &ui::ColorScheme::onSurfaceVariant);
  body->setWordWrap(true);
  dialog->setContent(body);
  ui::Button* no = dialog->addAction(confirm.cancelLabel);
  QObject::connect(no, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, false); });
  ui::Button* yes = dialog->addAction(confirm.confirmLabel);
  if (confirm.destructive) yes->setTone(ui::ButtonTone::danger);
  QObject::connect(yes, &QAbstractButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, true); });
  return dialog;
}

// Stand-ins with the area's title until each area's screen exists.
QWidget* areaPage(const QString& title) {
  auto* page = new ui::Scaffold;
  page->setTitleBar(new ui::TitleBar(title));
  page->setBody(new QWidget);
  return page;
}

}  // namespace

QWidget* RouteViews::operator()(const Route& route, ScreenContext& context) const {
  const RouteServices& s = services_;
  const bool started = s.store != nullptr && s.auth.has_value();
  // Every page but the start-up one needs the backend.
  if (!started && !isDialog(route) && !std::holds_alternative<routes::AppStartup>(route)) {
    return makeMessagePage(QStringLiteral("Venquil Accounts could not start"), s.backendError);
  }
  const RouteViews& self = *this;
  return std::visit(
      Overloaded{
          [&](const routes::AppStartup&) -> QWidget* {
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
          [&](const routes::InvoicesArea&) -> QWidget* { return areaPage(QStringLiteral("Invoices")); },
          [&](const routes::ClientsArea&) -> QWidget* { return new ClientsScreen(context, *s.store); },
          [&](const routes::ProductsArea&) -> QWidget* { return new InventoryScreen(context, *s.store); },
          [&](const routes::LedgerArea&) -> QWidget* { return new ChartOfAccountsScreen(context, *s.store); },
          [&](const routes::SettingsArea&) -> QWidget* { return areaPage(QStringLiteral("Settings")); },
          [&](const routes::ProfileSettings&) -> QWidget* {
            return new ProfileSettingsScreen(context, *s.store, s.files);
          },
          [&](const routes::CompanySettings&) -> QWidget* {
            return new CompanySettingsScreen(context, *s.auth, *s.store, s.files);
          },
          [&](const routes::JournalEntries&) -> QWidget* { return new JournalEntriesScreen(context, *s.store); },
          [&](const routes::JournalEntryEditor& r) -> QWidget* {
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
      },
      route);
}

}  // namespace venquil
