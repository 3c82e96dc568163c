/*
 * Builds the profile page on top of a ProfileSettingsState that it owns as a child object. The
 * state holds the texts and does the work; the widgets bind to its controllers and start its
 * coroutines through launch. Without a staff member the constructor stops at a short message page.
 * Otherwise both tabs are built at once and stacked, and the state's signals then refresh the
 * picture, the role and the buttons.
 */
#include "screens/settings/profile_settings_screen.h"

#include <QKeyEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/kit/page.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/date_picker.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

constexpr int kAvatarRadius = 44;

ui::Button* mainButton(const QString& text, ui::Icon icon) {
  auto* button = new ui::Button(text);
  if (icon != ui::Icon::none) button->setLeadingIcon(icon);
  button->setFullWidth(true);
  button->setFixedHeight(48);
  return button;
}

// Enter in a field goes to the next; in the last it presses `last`.
void chain(const QList<ui::TextField*>& fields, ui::Button* last) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    // With fields a, b and c, Enter in a goes to b, in b to c, and c has no next, so it presses
    // the button.
    ui::TextField* next = i + 1 < fields.size() ? fields[i + 1] : nullptr;
    // The button is the context object, so the connection ends with it. A disabled button, as
    // during a save, makes Enter in the last field do nothing.
    QObject::connect(fields[i], &ui::TextField::submitted, last, [next, last] {
      if (next != nullptr) {
        next->editor()->setFocus(Qt::TabFocusReason);
      } else if (last->isEnabled()) {
        last->click();
      }
    });
  }
}

}  // namespace

ProfileSettingsScreen::ProfileSettingsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files,
                                             QWidget* parent)
    : QWidget(parent), state_(new ProfileSettingsState(context, store, files, this)) {
  // Lets a click on an empty part of the page give it the focus, so keyPressEvent can still
  // receive Escape.
  setFocusPolicy(Qt::ClickFocus);
  auto* scaffold = pageScaffold(this);
  if (!state_->hasStaff()) {
    // Nothing else to do here, so the page keeps only the way back: without
    // the arrow a mouse user could leave it by Escape alone.
    auto* back = new ui::TitleBar;
    back->setBackButton(true);
    connect(back, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
    scaffold->setTitleBar(back);
    auto* message = new ui::Label(QStringLiteral("No active session."), ui::text::mutedLine);
    message->setAlignment(Qt::AlignCenter);
    scaffold->setBody(message);
    // There is no field to focus here, so the page takes the focus itself and Escape reaches
    // keyPressEvent.
    setFocus();
    // The tab, field and button members stay null or empty from here on; currentTab then answers
    // -1 and showTab returns early.
    return;
  }
  auto* bar = backTitleBar(QStringLiteral("My Profile"));
  connect(bar, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  tabs_ = new ui::TabBar({QStringLiteral("General"), QStringLiteral("Security")});
  bar->setBottom(tabs_);
  scaffold->setTitleBar(bar);

  auto* body = new QWidget;
  pages_ = new QStackedLayout(body);
  // The pages must be added in the order of the tab titles, because showTab uses one index for
  // both.
  pages_->addWidget(makeGeneral());
  pages_->addWidget(makeSecurity());
  scaffold->setBody(body);
  connect(tabs_, &ui::TabBar::currentChanged, this, &ProfileSettingsScreen::showTab);

  // Needs the avatar that makeGeneral created. The signals below cover only later changes.
  showAvatar();
  connect(state_, &ProfileSettingsState::pictureChanged, this, &ProfileSettingsScreen::showAvatar);
  // A saved name can change the initials, so the avatar is redrawn along with the role.
  connect(state_, &ProfileSettingsState::staffChanged, this, [this] {
    showAvatar();
    role_->setText(state_->role());
  });
  connect(state_, &ScreenState::busyChanged, this, [this](bool busy) {
    // Both buttons follow the one busy flag, so a PIN change cannot be started from the other tab
    // while a profile save runs.
    for (ui::Button* button : {save_, updatePin_}) {
      button->setEnabled(!busy);
    }
  });
  profileFields_.first()->editor()->setFocus();
}

int ProfileSettingsScreen::currentTab() const { return pages_ != nullptr ? pages_->currentIndex() : -1; }

void ProfileSettingsScreen::showTab(int index) {
  if (pages_ == nullptr || index < 0 || index >= pages_->count()) return;
  // When the call comes from code and not from the tab bar, this brings the bar along with the
  // page.
  tabs_->setCurrentIndex(index);
  pages_->setCurrentIndex(index);
  const QList<ui::TextField*>& fields = index == 0 ? profileFields_ : pinFields_;
  // The focus moves to the first field of the new tab, so typing does not go on into the hidden
  // one.
  fields.first()->editor()->setFocus();
}

QWidget* ProfileSettingsScreen::makeGeneral() {
  auto* page = new ui::ScrollColumn(600, 24);
  QVBoxLayout* column = page->column();
  column->setSpacing(16);
  avatar_ = new ui::Avatar(kAvatarRadius);
  avatar_->setTextStyle(ui::text::avatarInitialsLarge.textStyle());
  avatar_->setBadge(ui::Icon::camera);
  avatar_->setClickable(true);
  avatar_->setToolTip(QStringLiteral("Choose a picture"));
  // With state_ as the context object, the connection ends when the state is destroyed.
  connect(avatar_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ProfileSettingsState::_pickImage); });
  column->addWidget(avatar_, 0, Qt::AlignHCenter);
  role_ = new ui::Label(state_->role(), ui::text::roleLine);
  role_->setAlignment(Qt::AlignHCenter);
  column->addWidget(role_);

  auto* card = new ui::Card(ui::CardKind::outlined);
  auto* holder = new QWidget;
  auto* fields = new QVBoxLayout(holder);
  fields->setContentsMargins(16, 16, 16, 16);
  fields->setSpacing(12);
  // Fields are appended in the order of the calls, and chain() moves the focus in that same order.
  // The field is returned so that a caller can adjust it further.
  const auto add = [this, fields](const QString& label, ui::Icon icon, ui::TextController* text) {
    auto* field = new ui::TextField(label);
    field->setLeadingIcon(icon);
    field->bind(text);
    fields->addWidget(field);
    profileFields_.append(field);
    return field;
  };
  add(QStringLiteral("Full Name"), ui::Icon::person, state_->name());
  add(QStringLiteral("Phone Number"), ui::Icon::call, state_->phone())->setInputKind(ui::InputKind::phone);
  ui::TextField* dob = add(QStringLiteral("Date of Birth"), ui::Icon::calendar, state_->dob());
  // Typing is off, so a new value comes from the date picker: pickBirthDate writes 7 March 1990 as
  // 1990-03-07 into the bound controller.
  dob->setReadOnly(true);
  dob->setHint(QStringLiteral("YYYY-MM-DD"));
  connect(dob, &ui::TextField::clicked, this, [this] { openDatePicker(); });
  add(QStringLiteral("Timezone"), ui::Icon::schedule, state_->timezone());
  card->contentLayout()->addWidget(holder);
  column->addWidget(card);

  save_ = mainButton(QStringLiteral("Save Changes"), ui::Icon::save);
  connect(save_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ProfileSettingsState::_saveProfile); });
  column->addWidget(save_);
  column->addStretch(1);
  // Must come after the last add and after save_ is made: chain reads the list once and keeps the
  // button's pointer.
  chain(profileFields_, save_);
  return page;
}

QWidget* ProfileSettingsScreen::makeSecurity() {
  auto* page = new ui::ScrollColumn(600, 24);
  QVBoxLayout* column = page->column();
  auto* card = new ui::Card(ui::CardKind::outlined);
  auto* holder = new QWidget;
  auto* fields = new QVBoxLayout(holder);
  fields->setContentsMargins(16, 16, 16, 16);
  fields->setSpacing(12);
  fields->addWidget(new ui::Label(QStringLiteral("Change PIN"), ui::text::sectionHeading));
  // Obscures what is typed in all three fields. This page sets no length limit; _changePin checks
  // the length and the match when the button is pressed.
  const auto add = [this, fields](const QString& label, ui::Icon icon, ui::TextController* text) {
    auto* field = new ui::TextField(label);
    field->setLeadingIcon(icon);
    field->setObscured(true);
    field->setInputKind(ui::InputKind::number);
    field->bind(text);
    fields->addWidget(field);
    pinFields_.append(field);
  };
  add(QStringLiteral("Current PIN"), ui::Icon::lock, state_->currentPin());
  add(QStringLiteral("New PIN"), ui::Icon::lockOpen, state_->newPin());
  add(QStringLiteral("Confirm New PIN"), ui::Icon::lockReset, state_->confirmPin());
  updatePin_ = mainButton(QStringLiteral("Update PIN"), ui::Icon::none);
  fields->addSpacing(4);
  fields->addWidget(updatePin_);
  connect(updatePin_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ProfileSettingsState::_changePin); });
  card->contentLayout()->addWidget(holder);
  column->addWidget(card);
  column->addStretch(1);
  chain(pinFields_, updatePin_);
  return page;
}

void ProfileSettingsScreen::showAvatar() {
  avatar_->setInitials(profileInitials(state_->staff()));
  const std::optional<QString>& picture = state_->picture();
  // The size passed is 4 * 44 = 176, twice the 88-pixel diameter. Without a picture an empty image
  // replaces the one shown before.
  avatar_->setImage(picture ? decodePicture(*picture, 4 * kAvatarRadius) : QImage());
}

ui::DatePickerDialog* ProfileSettingsScreen::openDatePicker() {
  // A second click while the picker is open returns the same dialog. The pointer becomes null once
  // the closed dialog is deleted, and the next click then builds a new one.
  if (datePicker_) return datePicker_;
  // Read once and passed twice, so both arguments name the same day even if midnight passes
  // meanwhile.
  const QDate today = ProfileSettingsState::today();
  auto* picker = new ui::DatePickerDialog(today, ProfileSettingsState::firstBirthDate(), today, this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  // The picker covers the window: it goes with this page's state.
  connect(state_, &QObject::destroyed, picker, &QObject::deleteLater);
  connect(picker, &ui::DatePickerDialog::dateChosen, state_, &ProfileSettingsState::pickBirthDate);
  datePicker_ = picker;
  // Returns at once without waiting for an answer; the date arrives later through dateChosen.
  picker->open();
  return picker;
}

void ProfileSettingsScreen::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape leaves the page; with a modifier held it goes to the base class like other
  // keys.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    state_->context().pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace venquil
