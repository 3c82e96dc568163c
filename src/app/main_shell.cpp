/*
 * Builds the shell's widgets once and keeps them in step with the selected area, which
 * MainShellState holds. A choice from the rail, the bar, a Ctrl+digit key or the command palette
 * goes through select(); its signal runs showSelected(), which marks both navigations and swaps in
 * a new page. The avatar is replaced on its own when a workspace notice reports a company or staff
 * change. Callbacks that need the shell, its state or a page hold a QPointer and check it, because
 * they can run after the router has taken the shell away.
 */
#include "app/main_shell.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/coro_rules.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/login_screen_state.h"
#include "screens/invoices/dashboard_page.h"
#include "screens/kit/page.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/palette/command_palette.h"
#include "screens/settings/settings_screen.h"
#include "services/mock_db_service.h"
#include "services/workspace.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/theme.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

// One work area. Its position in kAreas is the index that select(), the navigations, the shortcuts
// and makePage() use, so a reordering must also change the fixed indexes: 2 below, and 3 and 4 in
// the palette's code.
struct Area {
  const char* label;
  ui::Icon icon;
  Route page;
};

// In the order of the rail and the bar.
const Area kAreas[MainShellState::kDestinationCount] = {
    {"Invoices", ui::Icon::dashboard, routes::InvoicesArea{}},
    {"Clients", ui::Icon::group, routes::ClientsArea{}},
    {"Products", ui::Icon::inventoryBox, routes::ProductsArea{}},
    {"Ledger", ui::Icon::accountBalance, routes::LedgerArea{}},
    {"Settings", ui::Icon::settings, routes::SettingsArea{}},
};

// The rail marks a chosen Products with the boxed symbol filled, the bar
// with the plain box.
QList<ui::Destination> destinations(ui::Icon selectedProducts) {
  QList<ui::Destination> list;
  for (const Area& area : kAreas) {
    list.append({.label = QString::fromUtf8(area.label), .icon = area.icon});
  }
  // Index 2 is Products. Its unselected icon is the same in both navigations; only the selected
  // one differs.
  list[2].selectedIcon = selectedProducts;
  return list;
}

QWidget* productTitle() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(auth_widgets::logo(32), 0, Qt::AlignVCenter);
  auto* name = new ui::Label(QStringLiteral("Venquil Accounts"), ui::text::brandName);
  layout->addWidget(name, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

// The state is made first, since the avatar, the connections and the first page need it. The
// avatar holder and the page holder get their layouts before replaceAvatar() and showSelected()
// run, as both add to those layouts.
MainShell::MainShell(ScreenContext& context, AuthService auth, MockDbService& store,
                     NavigatorContext::ViewFactory makeView, QWidget* parent)
    : QWidget(parent),
      state_(new MainShellState(context, std::move(auth), store, this)),
      context_(context),
      store_(store),
      makeView_(std::move(makeView)) {
  auto* scaffold = pageScaffold(this);

  titleBar_ = new ui::TitleBar;
  titleBar_->setStyle(ui::TitleBarStyle::elevated);
  titleBar_->setCentered(true);
  titleBar_->setTitleWidget(productTitle());
  // The avatar is made anew when what it shows changes; its place in the bar stays.
  avatarHolder_ = new QWidget;
  auto* avatarLayout = new QHBoxLayout(avatarHolder_);
  avatarLayout->setContentsMargins(0, 0, 0, 0);
  replaceAvatar();
  titleBar_->addAction(avatarHolder_);
  scaffold->setTitleBar(titleBar_);

  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rail_ = new ui::NavigationRail(destinations(ui::Icon::inventoryBox));
  row->addWidget(rail_);
  railDivider_ = new ui::Divider(Qt::Vertical);
  row->addWidget(railDivider_);
  pageHolder_ = new QWidget;
  auto* pageLayout = new QVBoxLayout(pageHolder_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(pageHolder_, 1);
  scaffold->setBody(body);

  bar_ = new ui::NavigationBar(destinations(ui::Icon::inventory));
  scaffold->setBottomBar(bar_);

  // Both navigations feed the same state. When showSelected() sets their index and one reports the
  // change back, select() sees the index it already holds and returns, so no loop arises.
  MainShellState* state = state_.data();
  connect(rail_, &ui::Navigation::currentChanged, state, &MainShellState::select);
  connect(bar_, &ui::Navigation::currentChanged, state, &MainShellState::select);
  // Choosing an area makes its page afresh.
  connect(state, &MainShellState::selectedIndexChanged, this, &MainShell::showSelected);
  // The avatar shows the member's picture and name and the company's: a
  // settings page, a PIN login or a restore may change them.
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    // Notices about anything else leave the avatar alone, so an open account menu is not lost for
    // them.
    if (notice.companyChanged || notice.staffChanged) replaceAvatar();
  });

  // The window's keys while the shell is the page on top: a page pushed
  // over it hides it, and a hidden widget's shortcuts do not fire.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}) {
    auto* palette = new QShortcut(keys, this);
    connect(palette, &QShortcut::activated, this, [this] { openPalette(); });
  }
  for (int i = 0; i < MainShellState::kDestinationCount; ++i) {
    // Qt's digit keys are consecutive: i = 0 gives Ctrl+1 for Invoices and i = 4 gives Ctrl+5 for
    // Settings. The palette's "Go to" entries name the same keys.
    auto* area = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), this);
    connect(area, &QShortcut::activated, state, [state, i] { state->select(i); });
  }

  // The state starts at index 0 without a signal, so the first page has to be asked for here.
  showSelected();
  chooseLayout();
}

// Returns null when the shell's state has ended or no company is chosen. The palette deletes
// itself on closing, so a caller must not keep the returned pointer beyond that.
CommandPalette* MainShell::openPalette() {
  if (!state_ || !store_.currentCompany()) return nullptr;
  auto* state = new CommandPaletteState(context_, store_, paletteActions(), recents_, paletteIndex_);
  const QPointer<MainShell> self(this);
  state->setOpenAccount([self](const Account& account) {
    if (!self || !self->state_) return;
    // select() signals at once, so showSelected() has already put the chart page into page_ when
    // the next line reads it. If the Ledger is already selected, nothing is remade and the dialog
    // opens over the page in place. The cast leaves the action without effect if the page is of
    // another type.
    self->state_->select(3);
    if (auto* chart = qobject_cast<ChartOfAccountsScreen*>(self->page_))
      chart->state()->_showAddAccountDialog(account, true);
  });
  auto* palette = new CommandPalette(state, this);
  palette->setAttribute(Qt::WA_DeleteOnClose);
  palette->open();
  return palette;
}

// Builds the list afresh for each opening, so the actions fit the page and the marked row of that
// moment. What an action reads inside its lambda, such as the company or the theme, is instead
// read when it is chosen.
QList<CommandPaletteState::Action> MainShell::paletteActions() {
  const QPointer<MainShell> self(this);
  ScreenContext* context = &context_;
  MockDbService* store = &store_;
  // The push is started and not awaited. The route is captured by value, and the context may be
  // held as a plain pointer because it outlives the shell.
  const auto push = [context](Route route) { return [context, route] { coro::detach(context->push(route)); }; };
  const auto area = [self](int index) {
    return [self, index] {
      if (self && self->state_) self->state_->select(index);
    };
  };
  QList<CommandPaletteState::Action> actions{
      {QStringLiteral("new-invoice"), QStringLiteral("New Invoice"), QStringLiteral("Invoices"), false,
       push(routes::InvoiceEditor{})},
      {QStringLiteral("new-entry"), QStringLiteral("New Journal Entry"), QStringLiteral("Ledger"), true,
       push(routes::JournalEntryEditor{})},
      {QStringLiteral("new-client"), QStringLiteral("New Client"), QStringLiteral("Clients"), true,
       push(routes::ClientEditor{})},
      {QStringLiteral("new-item"), QStringLiteral("New Product"), QStringLiteral("Products"), true,
       push(routes::CatalogItemEditor{})},
      {QStringLiteral("reports"), QStringLiteral("Open Reports"), QStringLiteral("Ledger • Ctrl+R"), false,
       push(routes::Reports{})},
      {QStringLiteral("journal"), QStringLiteral("Journal Entries"), QStringLiteral("Ledger"), false,
       push(routes::JournalEntries{})},
  };
  // The invoice marked in the invoices' list, where that list shows.
  if (auto* invoices = qobject_cast<DashboardPage*>(page_)) {
    const QModelIndex marked = invoices->list()->currentIndex();
    // No row may be marked, or the index may lie past the model's rows; then the entry is left
    // out.
    if (marked.isValid() && marked.row() < invoices->model().rowCount()) {
      // A copy, so that the payment dialog concerns the invoice marked when the palette opened,
      // even if the list changes before the action is chosen. The page is guarded, because
      // choosing another area deletes it.
      const Invoice invoice = invoices->model().at(marked.row());
      const QPointer<DashboardPage> page(invoices);
      actions.append({QStringLiteral("record-payment"), rowActionLabel(RowAction::recordPayment),
                      CommandPaletteState::kindText(CommandPaletteState::Kind::invoice) + QStringLiteral(" \u2022 ") +
                          invoice.customerName(),
                      false, [page, invoice] {
                        if (page) page->state()->_showPaymentDialog(invoice);
                      }});
    }
  }
  for (int i = 0; i < MainShellState::kDestinationCount; ++i) {
    // The id counts from 0 and the key from 1: "area-0" is Invoices with Ctrl+1.
    actions.append({QStringLiteral("area-") + QString::number(i),
                    QStringLiteral("Go to ") + QString::fromUtf8(kAreas[i].label),
                    QStringLiteral("Ctrl+") + QString::number(i + 1), false, area(i)});
  }
  actions.append({QStringLiteral("team"), QStringLiteral("Manage Team"), QStringLiteral("Settings"), true,
                  push(routes::StaffManagement{})});
  actions.append({QStringLiteral("activity"), QStringLiteral("Activity"),
                  QStringLiteral("Settings \u2022 who did what"), true, push(routes::Activity{})});
  actions.append({QStringLiteral("backup"), QStringLiteral("Back Up Now"), QStringLiteral("Settings"), true, [self] {
                    if (!self || !self->state_) return;
                    // As with the chart of accounts, the settings page is in page_ once select()
                    // returns. The backup starts only if that page's state says backup files can
                    // be used.
                    self->state_->select(4);
                    auto* settings = qobject_cast<SettingsScreen*>(self->page_);
                    if (settings != nullptr && settings->state()->canUseBackupFiles())
                      settings->state()->launch(&SettingsState::_downloadBackup);
                  }});
  actions.append({QStringLiteral("theme"), QStringLiteral("Switch Theme"), QStringLiteral("Light or dark"), false, [] {
                    const bool dark = ui::Theme::instance().isDark();
                    SettingsState::chooseTheme(dark ? ui::ThemeMode::light : ui::ThemeMode::dark);
                  }});
  // Finds the address for the company selection when the action runs: a guest's display address,
  // else the current user's, or an empty one when there is none.
  const auto selection = [store] {
    const QString email = store->isGuest() ? guestDisplayEmail() : store->currentUserEmail().value_or(QString());
    return routes::CompanySelection{.userEmail = email};
  };
  actions.append({QStringLiteral("lock"), QStringLiteral("Lock"), QStringLiteral("Back to the staff login"), false,
                  [context, store, selection] {
                    // Staff login needs a company, so without one the action does nothing and the
                    // shell stays.
                    const std::optional<Company> company = store->currentCompany();
                    if (!company) return;
                    // Locals only from here: the shell, and this action with it, go.
                    ScreenContext* shown = context;
                    // Both routes are complete before the first navigation, as the captured store
                    // and selection belong to this action and may be gone after it.
                    const Route companies = selection();
                    const Route staffLogin = routes::StaffLogin{.company = *company};
                    // The staff login over the company selection, as after choosing the company.
                    coro::detach(shown->replaceAll(companies));
                    coro::detach(shown->push(staffLogin));
                  }});
  actions.append({QStringLiteral("switch-company"), QStringLiteral("Switch Company"), QStringLiteral("Companies"),
                  false, [context, selection] {
                    // Copied out of the capture for the same reason as in Lock.
                    ScreenContext* shown = context;
                    const Route companies = selection();
                    coro::detach(shown->replaceAll(companies));
                  }});
  actions.append({QStringLiteral("sign-out"), QStringLiteral("Sign Out"), QStringLiteral("Account"), false, [self] {
                    if (self && self->state_) self->state_->logOut();
                  }});
  return actions;
}

void MainShell::replaceAvatar() {
  // Null on the first call, from the constructor.
  if (avatar_ != nullptr) {
    // A rebuild can come from inside the avatar's own menu signal.
    avatarHolder_->layout()->removeWidget(avatar_);
    // deleteLater() waits for the event loop; hidden now, the old avatar does not show beside the
    // new one until then.
    avatar_->hide();
    avatar_->deleteLater();
  }
  const QPointer<MainShellState> state(state_);
  avatar_ = new ProfileAvatarWidget(
      [state] {
        if (state) state->logOut();
      },
      [state] {
        if (state) state->openProfile();
      },
      [state] {
        if (state) state->openCompanySettings();
      },
      store_);
  avatarHolder_->layout()->addWidget(avatar_);
}

// The index must be 0 to 4, as it is not checked here; select() lets no other value become the
// selected one.
QWidget* MainShell::makePage(int index) { return makeView_(kAreas[index].page, context_); }

// Runs for a new selection, and also from the constructor and rebuild(), where the index has not
// changed. Calling select() there would do nothing.
void MainShell::showSelected() {
  if (!state_) return;
  const int index = state_->selectedIndex();
  rail_->setCurrentIndex(index);
  bar_->setCurrentIndex(index);
  // A page starts afresh each time its area is chosen.
  QWidget* next = makePage(index);
  // The replacement is already made at this point, and page_ still names the old page, which is
  // null the first time. The old page's states are ended before its deferred deletion, not left
  // until the widget goes.
  if (page_ != nullptr) {
    pageHolder_->layout()->removeWidget(page_);
    endScreenStates(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = next;
  pageHolder_->layout()->addWidget(next);
}

void MainShell::rebuild() {
  // The avatar and the page read the store when they are made; a pushed
  // screen may have changed what they show.
  replaceAvatar();
  // This makes a new page, so what the old page widget held, such as its marked row, is not
  // carried over.
  showSelected();
  chooseLayout();
}

// Shows exactly one navigation: at 600 logical pixels the rail with its divider, at 599 the bar.
// Both exist throughout and carry the same index, so crossing the limit loses no selection and
// leaves the page alone.
void MainShell::chooseLayout() {
  usesRail_ = width() >= kRailMinWidth;
  rail_->setVisible(usesRail_);
  railDivider_->setVisible(usesRail_);
  bar_->setVisible(!usesRail_);
}

void MainShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  chooseLayout();
}

// Also runs when the shell shows again after a pushed page closes, so the index is warmed each
// time. The timer is tied to paletteIndex_, so a shell deleted first gets no call.
void MainShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  chooseLayout();
  // The palette's records are made on a worker once the first picture is
  // out, so that the palette opens at once when asked.
  QTimer::singleShot(0, &paletteIndex_, &PaletteIndex::warm);
}

}  // namespace venquil
