#include "app/placeholder_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/scaffold.h"

namespace venquil {

QCoro::Task<> PlaceholderState::logOut() {
  QPointer<PlaceholderState> self(this);
  MockDbService* store = &store_;
  AuthService auth = auth_;
  try {
    auto clear = store->clearSession();
    co_await std::move(clear);
  } catch (const std::exception&) {
    // The sign-out below still happens; the next sign-in rewrites the session.
  }
  auto signOut = auth.signOut();
  co_await std::move(signOut);
  if (!self) co_return;
  const Route next = routes::AppStartup{};
  (void)context_.replaceAll(next);
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& text, ScreenContext& context, AuthService auth,
                                 MockDbService& store, QWidget* parent)
    : QWidget(parent), title_(title), state_(new PlaceholderState(context, std::move(auth), store, this)) {
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);
  auto* bar = new ui::TitleBar(title);
  bar->setStyle(ui::TitleBarStyle::elevated);
  scaffold->setTitleBar(bar);
  auto* body = new ui::ScrollColumn(480, 24);
  body->setVerticallyCentered(true);
  auto* label = new ui::Label(text, &ui::Typography::bodyLarge, &ui::ColorScheme::onSurfaceVariant);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  body->addWidget(label);
  logOut_ = new ui::Button(QStringLiteral("Log Out"), ui::ButtonKind::outlined);
  logOut_->setLeadingIcon(ui::Icon::logout);
  connect(logOut_, &QAbstractButton::clicked, state_, [this] { (void)state_->logOut(); });
  body->addWidget(logOut_, 0, Qt::AlignHCenter);
  scaffold->setBody(body);
}

PushedPlaceholderPage::PushedPlaceholderPage(const QString& title, const QString& text, ScreenContext& context,
                                             QWidget* parent)
    : QWidget(parent), title_(title) {
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);
  auto* bar = new ui::TitleBar(title);
  bar->setStyle(ui::TitleBarStyle::elevated);
  bar->setBackButton(true);
  back_ = bar->backButton();
  connect(bar, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  scaffold->setTitleBar(bar);
  auto* body = new ui::ScrollColumn(480, 24);
  body->setVerticallyCentered(true);
  auto* label = new ui::Label(text, &ui::Typography::bodyLarge, &ui::ColorScheme::onSurfaceVariant);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  body->addWidget(label);
  scaffold->setBody(body);
}

}  // namespace venquil
