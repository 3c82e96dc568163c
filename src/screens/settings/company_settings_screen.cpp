/*
 * Builds the company settings form once from its state and then follows the state's signals:
 * clicks launch the state's coroutines, and busy, logo and currency changes come back to the
 * widgets. The text fields are bound to controllers the state owns, so a save takes its values
 * from the state and not from this page. The deletion is a chain of dialogs over one
 * DeleteCompanyState, in which a change of step closes the dialog on show and opens the next.
 * Without a company only a message is built and the widget pointers stay null.
 */
#include "screens/settings/company_settings_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "screens/dialog_binding.h"
#include "screens/kit/page.h"
#include "screens/settings/currency_picker.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

constexpr int kBox = 100;
constexpr int kCameraRadius = 14;
// How far the camera circle reaches past the box's right and lower edges. The widget is therefore
// 100 + 5 = 105 pixels a side, and the circle, 28 across, spans 77 to 105 in both directions.
constexpr int kCameraOutside = 5;

// Equal stretches on both sides hold the widget in the middle at its own width. The row becomes
// its parent and is itself without one until the caller adds it to a layout.
QWidget* centred(QWidget* widget) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(widget);
  layout->addStretch(1);
  return row;
}

ui::Label* wrapped(const QString& text, const ui::NamedStyle& style) {
  auto* label = new ui::Label(text, style);
  label->setWordWrap(true);
  return label;
}

// Only adds and colours the button; what a click does is left to the caller to connect.
ui::Button* dangerAction(ui::Dialog* dialog, const QString& text) {
  ui::Button* button = dialog->addAction(text, ui::ButtonKind::filled);
  button->setTone(ui::ButtonTone::danger);
  return button;
}

}  // namespace

// ---- the logo box ----

LogoBox::LogoBox(QWidget* parent) : ui::KitButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Choose a logo"));
  setFixedSize(kBox + kCameraOutside, kBox + kCameraOutside);
}

QSize LogoBox::sizeHint() const { return {kBox + kCameraOutside, kBox + kCameraOutside}; }

void LogoBox::setImage(const QImage& image) {
  image_ = image;
  update();
}

void LogoBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ColorScheme& scheme = ui::colors();
  const QRectF box(0, 0, kBox, kBox);
  QPainterPath rounded;
  rounded.addRoundedRect(box, 12, 12);
  QColor fill = scheme.primary;
  fill.setAlphaF(0.05F);
  // Painted under a picture too, so the transparent parts of a logo show this tint.
  p.fillPath(rounded, fill);
  if (!image_.isNull()) {
    // Cover the box: the middle of the picture shows, never stretched.
    const QSizeF covered = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // The scaled picture is centred on the box and may start outside it. A picture of 400 x 200 is
    // scaled to 200 x 100, so the target starts at x = 50 - 100 = -50 and y = 0, and the clip cuts
    // 50 pixels off each side.
    const QRectF target(box.center().x() - covered.width() / 2, box.center().y() - covered.height() / 2,
                        covered.width(), covered.height());
    // The clip has to be undone afterwards: the camera circle reaches past the box and would be
    // cut off by it.
    p.save();
    p.setClipPath(rounded);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
    p.restore();
  } else {
    ui::paintIcon(p, QRectF(box.center().x() - 20, box.center().y() - 20, 40, 40), ui::Icon::business, scheme.primary);
  }
  if (focusVisible()) {
    // The pen is 2 wide and centred on its line, so moving the line in by 1 keeps the whole ring
    // within the box.
    p.setPen(QPen(scheme.primary, 2));
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
  }
  // Drawn last, so that it lies over the picture and the focus ring.
  const QRectF camera(width() - 2 * kCameraRadius, height() - 2 * kCameraRadius, 2 * kCameraRadius, 2 * kCameraRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.primary);
  p.drawEllipse(camera);
  // An inset of 7 on each side leaves the icon 14 of the circle's 28 pixels.
  ui::paintIcon(p, camera.adjusted(7, 7, -7, -7), ui::Icon::camera, scheme.onPrimary);
}

// ---- the page ----

CompanySettingsScreen::CompanySettingsScreen(ScreenContext& context, AuthService auth, MockDbService& store,
                                             FileDialogs* files, QWidget* parent)
    : QWidget(parent), state_(new CompanySettingsState(context, std::move(auth), store, files, this)) {
  // A click on the bare page takes the focus away from a field, and Esc still arrives at
  // keyPressEvent.
  setFocusPolicy(Qt::ClickFocus);
  auto* scaffold = pageScaffold(this);
  if (!state_->hasCompany()) {
    auto* message = new ui::Label(QStringLiteral("No active company."), ui::text::mutedLine);
    message->setAlignment(Qt::AlignCenter);
    scaffold->setBody(message);
    // With no field to focus, the page takes the focus itself so that Esc can leave it. The return
    // skips all the connections below, which need the widgets of the full form.
    setFocus();
    return;
  }
  auto* bar = backTitleBar(QStringLiteral("Company Settings"));
  connect(bar, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(600, 16);
  QVBoxLayout* column = body->column();
  column->setSpacing(16);
  column->addWidget(new ui::Label(QStringLiteral("Company Details"), ui::text::sectionHeading));
  logo_ = new LogoBox;
  column->addWidget(centred(logo_));
  column->addWidget(makeDetails());
  save_ = new ui::Button(QStringLiteral("Save Company Details"));
  save_->setLeadingIcon(ui::Icon::save);
  save_->setFullWidth(true);
  save_->setFixedHeight(48);
  column->addWidget(save_);
  if (state_->showsDangerZone()) {
    column->addSpacing(16);
    column->addWidget(makeDangerZone());
  }
  column->addStretch(1);
  scaffold->setBody(body);

  // logoChanged tells only of later picks, so the logo the company already has is shown by this
  // first call.
  showLogo();
  // With the state as receiver the connection ends when the state is deleted. The page may live a
  // moment longer, and a late click must not reach state_ then.
  connect(logo_, &QAbstractButton::clicked, state_, [this] { state_->launch(&CompanySettingsState::_pickLogo); });
  connect(state_, &CompanySettingsState::logoChanged, this, &CompanySettingsScreen::showLogo);
  connect(state_, &CompanySettingsState::currencyChanged, this, [this] { currency_->setText(state_->currencyText()); });
  connect(save_, &QAbstractButton::clicked, state_,
          [this] { state_->launch(&CompanySettingsState::_saveCompanyDetails); });
  // The flag is shared by the save and the deletion, so Save is also disabled while the store
  // deletes the company, and it stays so after a successful deletion.
  connect(state_, &ScreenState::busyChanged, this, [this](bool busy) {
    save_->setBusy(busy);
    save_->setEnabled(!busy);
  });
  // Delivers the first step only; showDeleteStep connects itself to the step after it.
  connect(state_, &CompanySettingsState::deleteOpened, this, &CompanySettingsScreen::showDeleteStep);
  fields_.first()->editor()->setFocus();
}

// The order of the add calls is also the order of fields_, which decides where Enter leads and
// which field gets the focus first. A field put in between joins that chain without further work.
QWidget* CompanySettingsScreen::makeDetails() {
  auto* card = new ui::Card(ui::CardKind::outlined);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  const auto add = [this, column](const QString& label, ui::Icon icon, ui::TextController* text) {
    auto* field = new ui::TextField(label);
    field->setLeadingIcon(icon);
    // The currency passes null here: it has no controller, and its text is set from currencyText()
    // instead.
    if (text != nullptr) field->bind(text);
    column->addWidget(field);
    fields_.append(field);
    return field;
  };
  add(QStringLiteral("Legal Company Name"), ui::Icon::business, state_->name());
  add(QStringLiteral("Company Address"), ui::Icon::location, state_->address())->setLines(2);
  ui::TextField* phone = add(QStringLiteral("Contact Phone"), ui::Icon::call, state_->phone());
  phone->setInputKind(ui::InputKind::phone);
  add(QStringLiteral("Tax ID / GST Number"), ui::Icon::receipt, state_->taxId());
  add(QStringLiteral("Invoice Number Prefix"), ui::Icon::receiptLong, state_->invoicePrefix());
  currency_ = add(QStringLiteral("Base Currency"), ui::Icon::currencyExchange, nullptr);
  // Typing is off because the value comes from the picker. A typed text would never reach the
  // currency code that is saved.
  currency_->setReadOnly(true);
  currency_->setText(state_->currencyText());
  connect(currency_, &ui::TextField::clicked, this, [this] { openCurrencyPicker(); });
  add(QStringLiteral("Custom Terms & Conditions"), ui::Icon::gavel, state_->customTerms())->setLines(4);
  // Enter in a one-line field moves on, as in the other forms.
  for (qsizetype i = 0; i + 1 < fields_.size(); ++i) {
    ui::TextField* next = fields_[i + 1];
    connect(fields_[i], &ui::TextField::submitted, this, [next] { next->editor()->setFocus(Qt::TabFocusReason); });
  }
  auto* holder = new QWidget;
  holder->setLayout(column);
  card->contentLayout()->addWidget(holder);
  return card;
}

QWidget* CompanySettingsScreen::makeDangerZone() {
  auto* zone = new ui::Card(ui::CardKind::outlined);
  QColor border = ui::colors().error;
  border.setAlphaF(0.5F);
  zone->setBorder(border);
  zone->setCornerRadius(12);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  auto* heading = new QWidget;
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(8);
  headingRow->addWidget(new ui::IconLabel(ui::Icon::warning, 24, &ui::ColorScheme::error));
  auto* title = new ui::Label(QStringLiteral("Danger Zone"), ui::text::dangerHeading);
  headingRow->addWidget(title, 1);
  column->addWidget(heading);
  column->addWidget(
      wrapped(QStringLiteral("Actions here are permanent and irreversible. Proceed with extreme caution."),
              ui::text::dangerLine));
  column->addWidget(new ui::Divider);
  column->addWidget(new ui::Label(QStringLiteral("Delete Company"), ui::text::cardTitle));
  column->addWidget(
      wrapped(QStringLiteral("Permanently deletes this company and ALL associated data. This cannot be recovered."),
              ui::text::mutedLine));
  delete_ = new ui::Button(QStringLiteral("Delete This Company"), ui::ButtonKind::outlined);
  delete_->setTone(ui::ButtonTone::danger);
  delete_->setLeadingIcon(ui::Icon::deleteForever);
  delete_->setFullWidth(true);
  // A plain call and not a launch, since nothing is awaited here. The state answers with
  // deleteOpened, or does nothing when it is busy or a deletion is already open.
  connect(delete_, &QAbstractButton::clicked, state_, [this] { state_->_initiateDeleteCompany(); });
  column->addWidget(delete_);
  zone->contentLayout()->addWidget(holder);
  return zone;
}

// Runs once while the page is built and again on each logoChanged. Without a logo the null image
// takes the box back to its icon.
void CompanySettingsScreen::showLogo() {
  const std::optional<QString>& logo = state_->logo();
  logo_->setImage(logo ? decodePicture(*logo, 2 * kBox) : QImage());
}

CurrencyPickerSheet* CompanySettingsScreen::openCurrencyPicker() {
  // A second tap gets the sheet already open. The sheet is deleted on closing, which sets the
  // QPointer to null, so a later tap builds a new one with the currency then chosen.
  if (picker_) return picker_;
  auto* sheet = new CurrencyPickerSheet(state_->currencyCode(), this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // The sheet covers the window: it goes with this page's state.
  connect(state_, &QObject::destroyed, sheet, &QObject::deleteLater);
  // The choice goes to the state and not to the field: pickCurrency keeps it and emits
  // currencyChanged, which brings the new text back here. The company itself changes only with a
  // save.
  connect(sheet, &CurrencyPickerSheet::picked, state_,
          [this](const Currency& currency) { state_->pickCurrency(currency.code, currency.symbol); });
  picker_ = sheet;
  sheet->open();
  return sheet;
}

// Builds the dialog for the step the deletion is in. The same DeleteCompanyState goes through
// warning, typeName and pin, while each step gets a dialog of its own: proceed() and confirmName()
// move the step on, and stepChanged leads back here.
void CompanySettingsScreen::showDeleteStep(DeleteCompanyState* deletion) {
  using Step = DeleteCompanyState::Step;
  // The dialog of the step before goes first, without ending the flow.
  if (deleteDialog_) {
    ui::Dialog* previous = deleteDialog_;
    // done() emits finished, so its listeners have to be cut off before that call, not after it.
    disconnect(previous, &QDialog::finished, nullptr, nullptr);
    previous->done(QDialog::Accepted);
    // Not deleted at once: this runs inside the click on a button of that very dialog (clicked,
    // confirmName, stepChanged, then here), and the button must exist until its signal has
    // returned.
    previous->deleteLater();
  }
  auto* dialog = new ui::Dialog(this);
  dialog->setContentWidth(400);
  deleteDialog_ = dialog;
  const QString name = deletion->companyName();
  // Each case below has to set this, as the connection after the switch uses it without a check.
  ui::Button* cancel = nullptr;
  switch (deletion->step()) {
    case Step::warning: {
      dialog->setIcon(ui::Icon::warning, ui::accents().warning);
      dialog->setTitle(QStringLiteral("Delete Company?"));
      dialog->setContent(
          wrapped(QStringLiteral("This is a permanent, irreversible action.\n\nAll data for ") + u'"' + name + u'"' +
                      QStringLiteral(" — including all invoices, clients, products, and the general ledger — will be "
                                     "permanently deleted.\n\nAre you absolutely sure you want to continue?"),
                  ui::text::mutedLine));
      cancel = dialog->addAction(QStringLiteral("Cancel"));
      ui::Button* proceed = dangerAction(dialog, QStringLiteral("I understand, proceed"));
      connect(proceed, &QAbstractButton::clicked, deletion, &DeleteCompanyState::proceed);
      break;
    }
    case Step::typeName: {
      dialog->setTitle(QStringLiteral("Type Company Name to Confirm"));
      auto* content = new QWidget;
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(16);
      // The text is rich text, so the name is escaped: an ampersand or angle bracket in it shows
      // as itself and is not read as markup.
      auto* text = wrapped(QStringLiteral("Please type <b style=\"color:%1\">&quot;%2&quot;</b> to proceed.")
                               .arg(ui::colors().error.name(), name.toHtmlEscaped()),
                           ui::text::mutedLine);
      text->setTextFormat(Qt::RichText);
      column->addWidget(text);
      auto* field = new ui::TextField;
      field->setHint(QStringLiteral("Type company name here"));
      // The typed text lives in the deletion's controller, whose changes drive nameMatchChanged
      // and with it the Confirm button.
      field->bind(deletion->typedName());
      column->addWidget(field);
      dialog->setContent(content);
      cancel = dialog->addAction(QStringLiteral("Cancel"));
      ui::Button* confirm = dangerAction(dialog, QStringLiteral("Confirm"));
      // nameMatchChanged comes only with a change of the text, so the button's first state is
      // asked for here.
      confirm->setEnabled(deletion->canConfirmName());
      connect(deletion, &DeleteCompanyState::nameMatchChanged, confirm, &QWidget::setEnabled);
      connect(confirm, &QAbstractButton::clicked, deletion, &DeleteCompanyState::confirmName);
      // Enter works even while the button is disabled; confirmName() checks the name again and
      // ignores one that does not match.
      connect(field, &ui::TextField::submitted, deletion, &DeleteCompanyState::confirmName);
      field->editor()->setFocus();
      break;
    }
    case Step::pin: {
      dialog->setIcon(ui::Icon::lock, ui::colors().error);
      dialog->setTitle(QStringLiteral("Enter Owner PIN"));
      auto* content = new QWidget;
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(16);
      column->addWidget(
          wrapped(QStringLiteral("Enter your Owner PIN for final authorization. This action cannot be undone."),
                  ui::text::mutedLine));
      auto* field = new ui::TextField(QStringLiteral("Owner PIN"));
      field->setLeadingIcon(ui::Icon::lock);
      field->setObscured(true);
      field->setInputKind(ui::InputKind::number);
      field->bind(deletion->pin());
      column->addWidget(field);
      dialog->setContent(content);
      cancel = dialog->addAction(QStringLiteral("Cancel"));
      ui::Button* forever = dangerAction(dialog, QStringLiteral("Delete Forever"));
      connect(forever, &QAbstractButton::clicked, deletion, &DeleteCompanyState::deleteForever);
      // Enter and the button lead to the same call, which returns while a deletion is being saved,
      // so using both starts only one.
      connect(field, &ui::TextField::submitted, deletion, &DeleteCompanyState::deleteForever);
      // While the store checks the PIN the dialog stays: its answer closes it.
      connect(deletion, &DialogState::savingChanged, dialog, [dialog, forever, cancel, field](bool saving) {
        forever->setBusy(saving);
        cancel->setEnabled(!saving);
        field->setEnabled(!saving);
        dialog->setDismissible(!saving);
        dialog->setEscapeCloses(!saving);
      });
      field->editor()->setFocus();
      break;
    }
  }
  connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  bindDialogState(dialog, deletion);
  // Each run connects anew, so a connection may serve only one step. If the one made for the
  // warning stayed, the change from typeName to pin would find two and build the PIN dialog twice.
  connect(
      deletion, &DeleteCompanyState::stepChanged, this, [this, deletion] { showDeleteStep(deletion); },
      Qt::SingleShotConnection);
  // open() returns at once, so the flow goes on through signals and not in a nested event loop.
  dialog->open();
}

void CompanySettingsScreen::keyPressEvent(QKeyEvent* event) {
  // Only Esc without a modifier leaves; other keys go on to QWidget. Closing may take this page
  // away, so nothing of it is touched after pop().
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    state_->context().pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace venquil
