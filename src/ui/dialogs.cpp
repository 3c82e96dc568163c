#include "ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

#include "ui/card.h"
#include "ui/spinner.h"

namespace venquil::ui {
namespace {

constexpr int kCardRadius = 28;
constexpr int kCardPadding = 24;
constexpr int kWindowMargin = 24;

// The card paints its own rounded surface; the dialog paints the scrim.
class DialogCard : public QWidget {
 public:
  explicit DialogCard(QWidget* parent) : QWidget(parent) { followTheme(this); }
  bool roundedTopOnly = false;
  bool fillsWindow = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = colors();
    if (fillsWindow) {
      p.fillRect(rect(), c.surfaceContainerHigh);
      return;
    }
    const QRectF r = QRectF(rect()).adjusted(4, 3, -4, -6);
    QPainterPath path;
    if (roundedTopOnly) {
      path.addRoundedRect(r.adjusted(0, 0, 0, kCardRadius), kCardRadius, kCardRadius);
    } else {
      path.addRoundedRect(r, kCardRadius, kCardRadius);
    }
    paintShadow(p, r, kCardRadius, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceContainerHigh);
    p.setClipRect(rect());
    p.drawPath(path);
    if (roundedTopOnly) {
      // The drag handle says the sheet belongs to the bottom edge.
      p.setBrush(withAlpha(c.onSurfaceVariant, 0.4));
      p.drawRoundedRect(QRectF(width() / 2.0 - 16, r.top() + 16, 32, 4), 2, 2);
    }
  }
};

QList<QWidget*> focusChain(QWidget* root) {
  QList<QWidget*> out;
  QWidget* w = root;
  do {
    w = w->nextInFocusChain();
    if (w != root && root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
      out.append(w);
    }
  } while (w != root && out.size() < 500);
  return out;
}

}  // namespace

Dialog::Dialog(QWidget* parent) : QDialog(parent) {
  if (parent) {
    host_ = parent->window();
    setParent(host_, Qt::Widget);
    setAttribute(Qt::WA_NoSystemBackground, false);
    host_->installEventFilter(this);
    hide();
    // Where the user is while the dialog is made: a field of its content
    // may take the focus before it shows (a hidden widget can have it).
    returnFocus_ = QApplication::focusWidget();
  } else {
    setWindowFlag(Qt::FramelessWindowHint, false);
  }
  auto* card = new DialogCard(this);
  card->fillsWindow = !host_;
  card_ = card;
  cardLayout_ = new QVBoxLayout(card_);
  cardLayout_->setContentsMargins(kCardPadding + 4, kCardPadding + 3, kCardPadding + 4, kCardPadding + 6);
  cardLayout_->setSpacing(16);

  headerArea_ = new QWidget(card_);
  headerLayout_ = new QVBoxLayout(headerArea_);
  headerLayout_->setContentsMargins(0, 0, 0, 0);
  headerLayout_->setSpacing(16);
  title_ = new Label({}, &Typography::headlineSmall, &ColorScheme::onSurface, headerArea_);
  title_->setWordWrap(true);
  headerLayout_->addWidget(title_);
  headerArea_->hide();
  cardLayout_->addWidget(headerArea_);

  scroll_ = new QScrollArea(card_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The focus goes to what the content offers (a list's first entry), not
  // to the frame around it.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The card shows through the scroll area and everything in it.
  QPalette clear = scroll_->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  scroll_->setPalette(clear);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  scroll_->hide();
  cardLayout_->addWidget(scroll_, 1);

  actions_ = new QWidget(card_);
  actionsLayout_ = new QHBoxLayout(actions_);
  actionsLayout_->setContentsMargins(0, 8, 0, 0);
  actionsLayout_->setSpacing(8);
  actionsLayout_->addStretch(1);
  actions_->hide();
  cardLayout_->addWidget(actions_);

  if (!host_) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
  }
  connect(&Theme::instance(), &Theme::themeChanged, this, [this] { update(); });
}

Dialog::~Dialog() = default;

void Dialog::setTitle(const QString& title) {
  title_->setText(title);
  title_->setVisible(!title.isEmpty() && !customHeader_);
  headerArea_->setVisible(!title.isEmpty() || icon_ || customHeader_);
  setWindowTitle(title);
  setAccessibleName(title);
}

QString Dialog::title() const { return title_->text(); }

void Dialog::setIcon(Icon icon, std::optional<QColor> color) {
  if (!icon_) {
    icon_ = new IconLabel(icon, 24, &ColorScheme::secondary, headerArea_);
    headerLayout_->insertWidget(0, icon_, 0, Qt::AlignHCenter);
  }
  icon_->setIcon(icon);
  if (color) icon_->setFixedColor(*color);
  icon_->setVisible(icon != Icon::none);
  updateTitleLook();
  headerArea_->show();
}

void Dialog::setHeader(QWidget* header) {
  delete customHeader_;
  customHeader_ = header;
  if (header) headerLayout_->addWidget(header);
  title_->setVisible(!header && !title_->text().isEmpty());
  headerArea_->setVisible(header || !title_->text().isEmpty() || icon_);
}

void Dialog::updateTitleLook() {
  // With an icon, Material centres the title under it.
  title_->setAlignment(icon_ && icon_->isVisibleTo(headerArea_) ? Qt::AlignHCenter : Qt::AlignLeft);
}

void Dialog::setContent(QWidget* content) {
  if (content_ == content) return;
  if (content_) {
    if (scroll_->widget() == content_) scroll_->takeWidget();
    content_->deleteLater();
  }
  content_ = content;
  if (!content_) {
    scroll_->hide();
    return;
  }
  // Content that changes its size (a form going to its next step) refits the card.
  content_->installEventFilter(this);
  content_->setAutoFillBackground(false);
  if (scrollable_) {
    scroll_->setWidget(content_);
    scroll_->show();
  } else {
    scroll_->hide();
    cardLayout_->insertWidget(cardLayout_->indexOf(scroll_), content_, 1);
  }
  if (isVisible()) placeCard();
}

void Dialog::setContentScrollable(bool scrollable) {
  if (scrollable_ == scrollable) return;
  QWidget* c = content_;
  if (c) {
    if (scroll_->widget() == c) scroll_->takeWidget();
    content_ = nullptr;
  }
  scrollable_ = scrollable;
  if (c) setContent(c);
}

void Dialog::setContentWidth(int width) {
  contentWidth_ = width;
  if (isVisible()) placeCard();
}

Button* Dialog::addAction(const QString& text, ButtonKind kind) {
  auto* button = new Button(text, kind, actions_);
  actionsLayout_->addWidget(button);
  actions_->show();
  return button;
}

Button* Dialog::addResultAction(const QString& text, int result, ButtonKind kind) {
  Button* button = addAction(text, kind);
  connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
  return button;
}

void Dialog::setDefaultAction(Button* action) { defaultAction_ = action; }

void Dialog::clearActions() {
  while (actionsLayout_->count() > 1) {
    QLayoutItem* item = actionsLayout_->takeAt(1);
    delete item->widget();
    delete item;
  }
  actions_->hide();
}

void Dialog::setDismissible(bool dismissible) { dismissible_ = dismissible; }

void Dialog::setEscapeCloses(bool closes) { escapeCloses_ = closes; }

void Dialog::setOverlayHost(QWidget* host) {
  if (!host || host == host_) return;
  if (host_) host_->removeEventFilter(this);
  host_ = host;
  // A window-mode dialog lays its card out to fill itself; an overlay places
  // the card in placeCard instead.
  delete layout();
  setParent(host_, Qt::Widget);
  host_->installEventFilter(this);
  static_cast<DialogCard*>(card_)->fillsWindow = false;
  hide();
}

void Dialog::setPlacement(Placement placement) {
  placement_ = placement;
  static_cast<DialogCard*>(card_)->roundedTopOnly = placement == Placement::bottom;
  if (placement == Placement::bottom) cardLayout_->setContentsMargins(kCardPadding + 4, 40, kCardPadding + 4, 24);
}

void Dialog::placeCard() {
  if (!host_) return;
  setGeometry(host_->rect());
  // Small windows give the card more of their room.
  const int margin = width() < 600 ? kWindowMargin / 2 : kWindowMargin;
  const int maxWidth = qMax(200, width() - 2 * margin);
  const int maxHeight = qMax(160, height() - 2 * margin);
  const QMargins m = cardLayout_->contentsMargins();
  if (content_ && scrollable_) {
    // The scroll area asks for little; size it after what it holds.
    const QSize wanted = content_->sizeHint();
    const int w = contentWidth_ > 0 ? contentWidth_ : qBound(280 - 56, wanted.width(), 560 - 56);
    const int width = qMin(w, maxWidth - m.left() - m.right());
    scroll_->setFixedWidth(width);
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(width) : wanted.height();
    // Everything but the content has its natural height; the content gets
    // what is left and scrolls beyond that.
    int others = m.top() + m.bottom();
    if (headerArea_->isVisibleTo(card_)) others += headerArea_->sizeHint().height() + cardLayout_->spacing();
    if (actions_->isVisibleTo(card_)) others += actions_->sizeHint().height() + cardLayout_->spacing();
    scroll_->setFixedHeight(qMax(40, qMin(h, maxHeight - others)));
  } else if (content_ && contentWidth_ > 0) {
    content_->setMinimumWidth(contentWidth_);
  }
  QSize size = card_->sizeHint().expandedTo(card_->minimumSizeHint());
  if (placement_ == Placement::bottom) {
    const int w = qMin(width(), 640);
    size = QSize(w, qMin(size.height(), height() - 72));
    card_->setGeometry((width() - w) / 2, height() - size.height(), w, size.height());
  } else {
    size.setWidth(qBound(280 + 8, size.width(), qMin(maxWidth, 560 + 8 + 56)));
    size.setHeight(qMin(size.height(), maxHeight));
    card_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  }
}

void Dialog::setVisible(bool visible) {
  // Where the user was, taken again before showing unless the content has
  // already taken the focus (then the one taken when it was made stands).
  if (visible && host_ != nullptr && !isVisible()) {
    QWidget* before = QApplication::focusWidget();
    if (!isAncestorOf(before)) returnFocus_ = before;
  }
  // Back to where the user was, before hiding: a hidden child that holds the
  // focus hands it to the next widget of the window's chain (often its
  // first button), and that would look like a move the user made. Not when
  // the place went meanwhile or the focus has already moved outside.
  if (!visible && host_ != nullptr && isVisible()) {
    const QPointer<QWidget> back = std::exchange(returnFocus_, nullptr);
    QWidget* now = QApplication::focusWidget();
    const bool inside = now == nullptr || now == this || isAncestorOf(now);
    if (inside && back && back->isVisible() && back->isEnabled()) back->setFocus(Qt::OtherFocusReason);
  }
  QDialog::setVisible(visible);
}

void Dialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!host_) return;
  placeCard();
  raise();
  // Focus the default action, or else the first thing the user can act on,
  // as a window would.
  if (!card_->isAncestorOf(QApplication::focusWidget())) {
    const QList<QWidget*> chain = focusChain(this);
    if (defaultAction_ && chain.contains(defaultAction_.data()))
      defaultAction_->setFocus(Qt::TabFocusReason);
    else if (!chain.isEmpty())
      chain.first()->setFocus(Qt::TabFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
  }
}

void Dialog::paintEvent(QPaintEvent* event) {
  if (!host_) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.fillRect(rect(), withAlpha(colors().scrim, 0.32));
}

void Dialog::mousePressEvent(QMouseEvent* event) {
  if (host_ && !card_->geometry().contains(event->position().toPoint())) {
    if (dismissible_) reject();
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (escapeCloses_) reject();
    event->accept();
    return;
  }
  // Enter is the screens' to decide (a field may submit), or the default
  // action's; QDialog would press a default button of its own kind.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    if (defaultAction_ && defaultAction_->isVisible() && defaultAction_->isEnabled()) defaultAction_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize && isVisible()) placeCard();
  if (watched == content_ && event->type() == QEvent::LayoutRequest && isVisible()) placeCard();
  return QDialog::eventFilter(watched, event);
}

bool Dialog::focusNextPrevChild(bool next) {
  // A closing dialog lets the focus leave.
  if (!host_ || !isVisible()) return QDialog::focusNextPrevChild(next);
  // Keyboard focus stays inside a modal dialog.
  const QList<QWidget*> chain = focusChain(this);
  if (chain.isEmpty()) return true;
  QWidget* current = QApplication::focusWidget();
  while (current && current->focusProxy())
    current = current->focusProxy();
  qsizetype i = -1;
  for (qsizetype k = 0; k < chain.size(); ++k) {
    if (chain.at(k) == current || chain.at(k)->isAncestorOf(current)) i = k;
  }
  const qsizetype n = chain.size();
  const qsizetype to = i < 0 ? (next ? 0 : n - 1) : (i + (next ? 1 : -1) + n) % n;
  chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

Dialog* Dialog::confirm(QWidget* parent, const QString& title, const QString& text, const QString& cancelText,
                        const QString& confirmText, ButtonTone confirmTone) {
  auto* dialog = new Dialog(parent);
  dialog->setTitle(title);
  auto* body = new Label(text, &Typography::bodyMedium, &ColorScheme::onSurfaceVariant);
  body->setWordWrap(true);
  dialog->setContent(body);
  dialog->addResultAction(cancelText, QDialog::Rejected);
  Button* yes = dialog->addResultAction(confirmText, QDialog::Accepted);
  yes->setTone(confirmTone);
  dialog->setDefaultAction(yes);
  return dialog;
}

Dialog* Dialog::message(QWidget* parent, const QString& title, const QString& text, const QString& closeText) {
  auto* dialog = new Dialog(parent);
  dialog->setTitle(title);
  auto* body = new Label(text, &Typography::bodyMedium, &ColorScheme::onSurfaceVariant);
  body->setWordWrap(true);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dialog->setContent(body);
  dialog->setDefaultAction(dialog->addResultAction(closeText, QDialog::Accepted));
  return dialog;
}

ListDialog::ListDialog(const QString& title, const QList<Entry>& entries, QWidget* parent) : Dialog(parent) {
  setTitle(title);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < entries.size(); ++i) {
    auto* row = new ListRow(entries.at(i).text);
    row->setClickable(true);
    if (entries.at(i).icon != Icon::none) row->setLeading(new IconLabel(entries.at(i).icon, 24));
    connect(row, &QAbstractButton::clicked, this, [this, i] {
      chosen_ = i;
      Q_EMIT chosen(i);
      accept();
    });
    column->addWidget(row);
  }
  // Rows reach the card's edges, as Material's simple dialogs do.
  setContent(list);
  setContentWidth(280);
}

ModalSpinner::ModalSpinner(QWidget* parent, const QString& message) : Dialog(parent) {
  setDismissible(false);
  setEscapeCloses(false);
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  row->addWidget(new Spinner(40, 4), 0, Qt::AlignVCenter);
  if (!message.isEmpty()) row->addWidget(new Label(message, &Typography::bodyLarge), 1);
  setContentScrollable(false);
  setContent(body);
  setContentWidth(message.isEmpty() ? 40 : 240);
  setAccessibleName(message.isEmpty() ? tr("Please wait") : message);
}

void ModalSpinner::keyPressEvent(QKeyEvent* event) { event->accept(); }

void ModalSpinner::closeEvent(QCloseEvent* event) {
  // Only the code that opened the spinner ends it, through done().
  event->ignore();
}

BottomSheet::BottomSheet(QWidget* parent) : Dialog(parent) { setPlacement(Placement::bottom); }

}  // namespace venquil::ui
