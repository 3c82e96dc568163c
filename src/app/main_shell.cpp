#include "app/main_shell.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/auth/auth_widgets.h"
#include "screens/kit/page.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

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
  // The avatar is made anew at every rebuild; its place in the bar stays.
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

  MainShellState* state = state_.data();
  connect(rail_, &ui::Navigation::currentChanged, state, &MainShellState::select);
  connect(bar_, &ui::Navigation::currentChanged, state, &MainShellState::select);
  // Choosing an area builds the shell again, like coming back from a pushed page.
  connect(state, &MainShellState::selectedIndexChanged, this, &MainShell::rebuild);
  connect(state, &MainShellState::rebuildRequested, this, &MainShell::rebuild);

  showSelected();
  chooseLayout();
}

void MainShell::replaceAvatar() {
  if (avatar_ != nullptr) {
    // A rebuild can come from inside the avatar's own menu signal.
    avatarHolder_->layout()->removeWidget(avatar_);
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

QWidget* MainShell::makePage(int index) { return makeView_(kAreas[index].page, context_); }

void MainShell::showSelected() {
  if (!state_) return;
  const int index = state_->selectedIndex();
  rail_->setCurrentIndex(index);
  bar_->setCurrentIndex(index);
  // A page starts afresh each time its area is chosen.
  QWidget* next = makePage(index);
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
  showSelected();
  chooseLayout();
}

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

void MainShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  chooseLayout();
}

}  // namespace venquil
