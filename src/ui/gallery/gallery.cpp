/*
 * Builds a single page that shows the kit's widgets in their various kinds and states, filled with
 * made-up sample data. One function per theme creates its widgets, puts them in a layout and hands
 * that layout to section(), which wraps it in a titled card. makeGalleryPage() calls these
 * functions and arranges the cards, two columns on top and two full-width cards below. Dialogs are
 * not opened over the real window: staged() lays each one over a Stage, a painted panel inside the
 * page. No state is kept between calls, and the widgets are owned by the page through Qt's parent
 * tree once their layouts are attached.
 */
#include "ui/gallery/gallery.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/spinner.h"
#include "ui/suggestion_field.h"
#include "ui/text_field.h"

namespace venquil::ui::gallery {
namespace {

// A titled group of examples.
Card* section(const QString& title, QLayout* body) {
  // The card is returned without a parent; the layout the caller adds it to takes it over. Padding
  // is set on an inner widget, so the card's own content layout stays as the card made it.
  auto* card = new Card(CardKind::outlined);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(16);
  column->addWidget(new Label(title, &Typography::titleMedium, &ColorScheme::primary));
  // Until now body belonged to no widget, and neither did the widgets added to it. Attaching it
  // here makes inner the parent of them all, so a section must pass its finished layout through
  // this function or its widgets would stay parentless.
  column->addLayout(body);
  card->contentLayout()->addWidget(inner);
  return card;
}

// Lays the widgets out from left to right. The returned layout has no parent, so the caller must
// add it to another layout, which then owns it.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = 12) {
  auto* layout = new QHBoxLayout;
  layout->setSpacing(spacing);
  for (QWidget* w : widgets)
    layout->addWidget(w);
  // The stretch takes up the spare width, so the widgets stay together at the left instead of
  // being spread over the row.
  layout->addStretch(1);
  return layout;
}

// A surface standing in for a window, on which a dialog is opened.
class Stage : public QWidget {
 public:
  explicit Stage(int height) {
    setMinimumHeight(height);
    // A stage has no layout and so no height of its own to suggest. The fixed policy therefore
    // settles on the minimum height set above: Stage(340) is 340 high however much room the grid
    // has, while its width grows with the column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the painter's default pen would draw a thin line around the panel.
    p.setPen(Qt::NoPen);
    // The colour is asked for at each paint and not stored, so a repaint uses the scheme in force
    // at that moment.
    p.setBrush(colors().surfaceContainer);
    p.drawRoundedRect(rect(), 12, 12);
  }
};

// Opens dialog over stage as soon as the stage is shown.
Stage* staged(Dialog* dialog, int height) {
  auto* stage = new Stage(height);
  // The host must be set before show(). These dialogs are made without a parent, and without a
  // host they would open as windows of their own.
  dialog->setOverlayHost(stage);
  // show() returns at once. exec() would wait here for an answer and hold up the building of the
  // page.
  dialog->show();
  return stage;
}

// Each row varies one thing: the kind, then the state, the tone, the full width, icon buttons and
// spinners. The kind is passed to the constructor, everything else is set afterwards.
QWidget* buttonsSection() {
  auto* body = new QVBoxLayout;
  body->setSpacing(12);
  auto* filled = new Button(QStringLiteral("Filled"));
  auto* elevated = new Button(QStringLiteral("Elevated"), ButtonKind::elevated);
  auto* tonal = new Button(QStringLiteral("Tonal"), ButtonKind::tonal);
  auto* outlined = new Button(QStringLiteral("Outlined"), ButtonKind::outlined);
  // Shows the keyboard focus ring, as after a Tab, once the page is up.
  QTimer::singleShot(0, outlined, [outlined] {
    // The zero timer fires once control is back in the event loop, when the button sits in the
    // finished page and window() is the real top-level window. At the time of the call the button
    // had no parent, and window() would have been the button itself. The window is activated first
    // because a widget gets the keyboard focus only in the active window. As outlined is also the
    // timer's context, the call is dropped if the button is destroyed before.
    outlined->window()->activateWindow();
    outlined->setFocus(Qt::TabFocusReason);
  });
  auto* text = new Button(QStringLiteral("Text"), ButtonKind::text);
  body->addLayout(row({filled, elevated, tonal, outlined, text}, 8));

  auto* icon = new Button(QStringLiteral("Save Changes"));
  icon->setLeadingIcon(Icon::save);
  auto* busy = new Button(QStringLiteral("Login"));
  busy->setBusy(true);
  busy->setMinimumWidth(120);
  auto* disabled = new Button(QStringLiteral("Disabled"));
  disabled->setEnabled(false);
  auto* disabledOutlined = new Button(QStringLiteral("Disabled"), ButtonKind::outlined);
  disabledOutlined->setEnabled(false);
  body->addLayout(row({icon, busy, disabled, disabledOutlined}, 8));

  auto* danger = new Button(QStringLiteral("Delete This Company"), ButtonKind::outlined);
  danger->setTone(ButtonTone::danger);
  danger->setLeadingIcon(Icon::deleteForever);
  auto* success = new Button(QStringLiteral("POST JOURNAL ENTRY"));
  success->setTone(ButtonTone::success);
  success->setLeadingIcon(Icon::checkCircle);
  success->setElevation(2);
  auto* red = new Button(QStringLiteral("I understand, proceed"));
  red->setTone(ButtonTone::danger);
  body->addLayout(row({danger, success, red}, 8));

  auto* full = new Button(QStringLiteral("Download Backup (.json)"));
  full->setLeadingIcon(Icon::download);
  full->setFullWidth(true);
  body->addWidget(full);
  auto* fullBusy = new Button(QStringLiteral("POSTING..."));
  fullBusy->setTone(ButtonTone::success);
  fullBusy->setBusy(true, true);
  fullBusy->setEnabled(false);
  fullBusy->setFixedHeight(50);
  fullBusy->setCornerRadius(8);
  fullBusy->setFullWidth(true);
  body->addWidget(fullBusy);

  // Put together by hand because row() has one spacing for all its widgets, and this row has an
  // extra gap between the icon buttons and the floating buttons.
  auto* iconRow = new QHBoxLayout;
  iconRow->setSpacing(8);
  iconRow->addWidget(new IconButton(Icon::list, QStringLiteral("View Journal Entries")));
  iconRow->addWidget(new IconButton(Icon::quill, QStringLiteral("New Journal Entry")));
  auto* del = new IconButton(Icon::deleteOutline, QStringLiteral("Delete"));
  del->setTone(ButtonTone::danger);
  iconRow->addWidget(del);
  auto* tonalIcon = new IconButton(Icon::personAdd, QStringLiteral("Add Staff Member"));
  tonalIcon->setKind(IconButtonKind::tonal);
  iconRow->addWidget(tonalIcon);
  auto* filledIcon = new IconButton(Icon::add, QStringLiteral("Add Account"));
  filledIcon->setKind(IconButtonKind::filled);
  iconRow->addWidget(filledIcon);
  auto* disabledIcon = new IconButton(Icon::pictureAsPdf, QStringLiteral("Generate PDF"));
  disabledIcon->setEnabled(false);
  iconRow->addWidget(disabledIcon);
  iconRow->addSpacing(16);
  iconRow->addWidget(new FloatingButton(Icon::add));
  iconRow->addWidget(new FloatingButton(Icon::addBusiness, QStringLiteral("New Company")));
  iconRow->addStretch(1);
  body->addLayout(iconRow);

  auto* spinners = new QHBoxLayout;
  spinners->setSpacing(24);
  spinners->addWidget(new Spinner(20, 2));
  spinners->addWidget(new Spinner(40, 4));
  auto* accent = new Spinner(56, 6);
  // This passes the colour as it is now. The labels further down take a pointer to a member such
  // as &AccentColors::success instead, which names a role and not a value.
  accent->setColor(accents().success);
  spinners->addWidget(accent);
  spinners->addStretch(1);
  body->addLayout(spinners);
  return section(QStringLiteral("Buttons and spinners"), body);
}

// Each field stands for one situation: filled, obscured, empty with a hint, limited in length, in
// error, with a prefix or suffix, read-only, several lines high and disabled.
QWidget* fieldsSection() {
  auto* body = new QVBoxLayout;
  body->setSpacing(16);
  auto* email = new TextField(QStringLiteral("Email Address"));
  email->setLeadingIcon(Icon::mail);
  email->setInputKind(InputKind::email);
  email->setText(QStringLiteral("corin@example.com"));
  body->addWidget(email);

  auto* password = new TextField(QStringLiteral("Password"));
  password->setLeadingIcon(Icon::lock);
  password->setObscured(true);
  password->setObscureToggle(true);
  password->setText(QStringLiteral("secret"));
  body->addWidget(password);

  auto* empty = new TextField(QStringLiteral("Your Full Name"));
  empty->setLeadingIcon(Icon::person);
  empty->setHint(QStringLiteral("e.g. Corin Halvey"));
  body->addWidget(empty);

  auto* pin = new TextField(QStringLiteral("Set PIN Code"));
  pin->setLeadingIcon(Icon::lock);
  pin->setObscured(true);
  pin->setMaxLength(8);
  pin->setInputKind(InputKind::number);
  // Four characters, well within the limit of 8 set above. A longer sample has to respect that
  // limit too.
  pin->setText(QStringLiteral("1234"));
  body->addWidget(pin);

  auto* required = new TextField(QStringLiteral("Business Name"));
  required->setErrorText(QStringLiteral("Required"));
  body->addWidget(required);

  auto* rates = new QHBoxLayout;
  rates->setSpacing(12);
  auto* rate = new TextField(QStringLiteral("Rate"));
  rate->setPrefix(QStringLiteral("$"));
  rate->setText(QStringLiteral("120.0"));
  auto* tax = new TextField(QStringLiteral("Tax"));
  tax->setSuffix(QStringLiteral("%"));
  tax->setText(QStringLiteral("18.0"));
  auto* date = new TextField(QStringLiteral("Date of Birth"));
  date->setLeadingIcon(Icon::calendar);
  date->setReadOnly(true);
  date->setText(QStringLiteral("1985-03-07"));
  rates->addWidget(rate);
  rates->addWidget(tax);
  body->addLayout(rates);
  // The date field is created together with rate and tax but goes into the column itself, so it
  // gets a full line below the two that share one.
  body->addWidget(date);

  auto* address = new TextField(QStringLiteral("Billing Address"));
  address->setLines(3, 4);
  address->setText(QStringLiteral("12 Harbour Road\nPort Elden"));
  body->addWidget(address);

  auto* disabled = new TextField(QStringLiteral("Base Currency"));
  disabled->setLeadingIcon(Icon::currencyExchange);
  disabled->setText(QStringLiteral("USD - $"));
  disabled->setEnabled(false);
  body->addWidget(disabled);
  return section(QStringLiteral("Text fields"), body);
}

QWidget* choosingSection() {
  auto* body = new QVBoxLayout;
  body->setSpacing(16);
  auto* role = new DropDown(QStringLiteral("Role"));
  role->setItems({QStringLiteral("Staff"), QStringLiteral("Manager"), QStringLiteral("Admin")});
  // The index counts into the items, so the list is filled first: 0 is Staff here, and 1 in the
  // next drop-down is LIABILITY.
  role->setCurrentIndex(0);
  auto* category = new DropDown(QStringLiteral("Category"));
  category->setItems({QStringLiteral("ASSET"), QStringLiteral("LIABILITY")});
  category->setCurrentIndex(1);
  category->setEnabled(false);
  auto* drops = new QHBoxLayout;
  drops->setSpacing(12);
  drops->addWidget(role);
  drops->addWidget(category);
  body->addLayout(drops);

  auto* account = new DropDown(QStringLiteral("Account"));
  account->setItems({QStringLiteral("1010 - Cash")});
  body->addWidget(account);

  auto* client = new SuggestionField(QStringLiteral("Select Client (Type to search)"));
  client->setLeadingIcon(Icon::search);
  // Gets the typed text and returns the names to suggest. It captures nothing, so it stays valid
  // after this function has returned.
  client->setSource([](const QString& typed) {
    QStringList out;
    for (const QString& name :
         {QStringLiteral("Harbour Supplies"), QStringLiteral("Halvey & Sons"), QStringLiteral("North Ridge Traders")}) {
      // Matches anywhere in the name and ignores case: "ha" finds Harbour Supplies and Halvey &
      // Sons, "ridge" finds North Ridge Traders. Empty input is contained in every name, so it
      // yields all three.
      if (name.contains(typed, Qt::CaseInsensitive)) out.append(name);
    }
    return out;
  });
  body->addWidget(client);

  body->addWidget(new Label(QStringLiteral("Role"), text::fieldLabel));
  auto* chips = new ChoiceChips({QStringLiteral("Owner"), QStringLiteral("Admin"), QStringLiteral("Manager")});
  chips->setCurrentIndex(0);
  body->addWidget(chips);

  auto* tabs = new TabBar({QStringLiteral("General"), QStringLiteral("Security")});
  body->addWidget(tabs);

  auto* on = new SwitchRow(QStringLiteral("Auto-sync"), QStringLiteral("Back up to Google Drive nightly"));
  on->setOn(true);
  body->addWidget(on);
  auto* off = new SwitchRow(QStringLiteral("Compact lists"));
  body->addWidget(off);
  auto* disabled = new SwitchRow(QStringLiteral("Locked setting"));
  disabled->setOn(true);
  disabled->setEnabled(false);
  body->addWidget(disabled);

  body->addWidget(new Divider);
  body->addWidget(new Divider(QStringLiteral("OR")));
  return section(QStringLiteral("Choosing"), body);
}

// Every named style once, with the marks the screens' texts hold.
QWidget* textSection() {
  auto* body = new QVBoxLayout;
  body->setSpacing(8);
  const std::pair<const char*, NamedStyle> samples[] = {
      {"Welcome Back", text::pageHeading},
      {"Login to access your accounts.", text::pageLead},
      {"Who is logging in?", text::screenTitle},
      {"Invoice Details", text::editorTitle},
      {"Line Items", text::editorSection},
      {"Set Your PIN", text::stepTitle},
      {"Company Details", text::sectionHeading},
      {"Harbour Supplies", text::cardTitle},
      {"Owner: corin@example.com \u2022 Next \u2192", text::mutedLine},
      {"Role", text::fieldLabel},
      {"OWNER", text::caption},
      {"$1,200.00", text::amount},
      {"\u26a0\ufe0f Account not selected", text::warningLine},
      {"\u2705 Settings saved \u2014 all changes kept\u2026", text::sectionHeading},
  };
  // The samples are narrow strings holding UTF-8, so they must be read with fromUtf8();
  // fromLatin1() would turn the bullet into three wrong characters.
  for (const auto& [sample, style] : samples)
    body->addWidget(new Label(QString::fromUtf8(sample), style));
  return section(QStringLiteral("Named text styles"), body);
}

// Shows the same kind of row in two ways: first as real widgets in cards, then as model items in a
// list view, which suits long lists because no widget is made per row.
QWidget* listsSection() {
  auto* body = new QVBoxLayout;
  body->setSpacing(12);

  auto* companyCard = new Card;
  auto* company = new ListRow(QStringLiteral("Harbour Supplies"), QStringLiteral("Owner: corin@example.com"));
  company->setTitleBold(true);
  company->setClickable(true);
  auto* companyAvatar = new Avatar(20);
  companyAvatar->setIcon(Icon::business);
  company->setLeading(companyAvatar);
  company->addTrailing(new IconLabel(Icon::chevronRight, 20));
  companyCard->contentLayout()->addWidget(company);
  body->addWidget(companyCard);

  auto* staffCard = new Card;
  auto* staff = new ListRow(QStringLiteral("Corin Halvey"), QStringLiteral("Role: owner"));
  staff->setTitleBold(true);
  auto* initials = new Avatar(20);
  initials->setInitials(QStringLiteral("C"));
  staff->setLeading(initials);
  auto* del = new IconButton(Icon::deleteOutline, QStringLiteral("Remove"));
  del->setTone(ButtonTone::danger);
  staff->addTrailing(del);
  staff->addTrailing(new MenuButton(Icon::moreVert, QStringLiteral("More")));
  staffCard->contentLayout()->addWidget(staff);
  body->addWidget(staffCard);

  auto* expansion = new ExpansionCard(QStringLiteral("Office rent, March"), QStringLiteral("2025-03-05"));
  auto* quill = new IconLabel(Icon::quill, 24, &ColorScheme::primary);
  // The leading symbol is set on the row inside the card, reached through header(), while trailing
  // widgets and the content are given to the card itself.
  expansion->header()->setLeading(quill);
  expansion->addTrailing(new MenuButton(Icon::moreVert, QStringLiteral("More")));
  auto* lines = new QWidget;
  auto* linesColumn = new QVBoxLayout(lines);
  linesColumn->setContentsMargins(16, 0, 16, 12);
  // std::tuple is written out because a range-for cannot deduce a type from bare braces. The
  // literals decay to const char*, so both entries have the same type although their texts differ
  // in length.
  for (const auto& [name, debit, credit] :
       {std::tuple{"Rent Expense", "$1,200.00", ""}, std::tuple{"Cash", "", "$1,200.00"}}) {
    auto* line = new QHBoxLayout;
    // The stretch of 1 gives the name all the width the two amount columns leave.
    line->addWidget(new Label(QString::fromUtf8(name)), 1);
    auto* d = new Label(QString::fromUtf8(debit), text::moneyColumn);
    d->setAccentRole(&AccentColors::success);
    // Every line is a layout of its own, so nothing but equal fixed widths keeps the amounts of
    // different lines under each other. Change this one and the credit width below together with
    // the stretch in mind.
    d->setFixedWidth(100);
    auto* c = new Label(QString::fromUtf8(credit), text::moneyColumn);
    c->setColorRole(&ColorScheme::error);
    c->setFixedWidth(100);
    line->addWidget(d);
    line->addWidget(c);
    linesColumn->addLayout(line);
  }
  expansion->setContent(lines);
  expansion->setExpanded(true);
  body->addWidget(expansion);

  auto* avatars = new QHBoxLayout;
  avatars->setSpacing(16);
  auto* a1 = new Avatar(16);
  a1->setInitials(QStringLiteral("CH"));
  a1->setTextStyle(text::avatarInitials.textStyle());
  auto* a2 = new Avatar(20);
  a2->setIcon(Icon::shoppingBag);
  // Names roles of the colour scheme, in contrast to the next avatar, which is given finished
  // colours.
  a2->setColors({.background = &ColorScheme::secondaryContainer, .foreground = &ColorScheme::onSecondaryContainer});
  auto* a3 = new Avatar(20);
  a3->setInitials(QStringLiteral("1"));
  // Fixed colours do not depend on the scheme. A QColor made from a number like this is opaque and
  // reads it as red, green and blue: 0x2e7d32 is 46, 125, 50.
  a3->setColors({.fixedBackground = QColor(0x2e7d32), .fixedForeground = QColor(Qt::white)});
  QImage picture(120, 80, QImage::Format_ARGB32_Premultiplied);
  {
    // The painter lives in a block of its own so that it is destroyed, and painting has ended,
    // before the image is handed to the avatar.
    QPainter p(&picture);
    QLinearGradient g(0, 0, 120, 80);
    g.setColorAt(0, QColor(0xff8a65));
    g.setColorAt(1, QColor(0x5c6bc0));
    // A new QImage holds undefined pixels. Filling the whole rectangle gives each of them a value,
    // so nothing random shows at the edges.
    p.fillRect(picture.rect(), g);
    p.setBrush(QColor(0xfff3e0));
    p.setPen(Qt::NoPen);
    // With radius 16 around (60, 34) the disc covers x from 44 to 76 and y from 18 to 50: centred
    // across the 120 wide picture, slightly above the middle of its 80 height.
    p.drawEllipse(QPointF(60, 34), 16, 16);
  }
  auto* a4 = new Avatar(20);
  a4->setImage(picture);
  auto* a5 = new Avatar(44);
  a5->setInitials(QStringLiteral("CH"));
  a5->setTextStyle(text::avatarInitialsLarge.textStyle());
  a5->setBadge(Icon::camera);
  a5->setClickable(true);
  for (QWidget* w : {static_cast<QWidget*>(a1), static_cast<QWidget*>(a2), static_cast<QWidget*>(a3),
                     static_cast<QWidget*>(a4), static_cast<QWidget*>(a5)}) {
    // The avatars differ in size, so they are centred on a common line.
    avatars->addWidget(w, 0, Qt::AlignVCenter);
  }
  avatars->addStretch(1);
  body->addLayout(avatars);

  // A view does not take ownership of its model. With the layout as parent, the model is deleted
  // along with the section.
  auto* model = new QStandardItemModel(body);
  const struct {
    const char* title;
    const char* subtitle;
    const char* amount;
  } invoices[] = {{"Harbour Supplies", "2025-03-05 - Consulting", "$1,250.00"},
                  {"North Ridge Traders", "2025-03-02 - Hardware", "$89.90"},
                  {"Halvey & Sons", "2025-02-27 - Monthly retainer", "$3,000.00"}};
  for (const auto& inv : invoices) {
    auto* item = new QStandardItem(QString::fromUtf8(inv.title));
    // Everything a card shows travels in the roles of one item. Icons and tones are stored as
    // plain int, so whoever reads them has to cast back to the same enum.
    item->setData(QString::fromUtf8(inv.subtitle), card_role::subtitle);
    item->setData(static_cast<int>(Icon::receiptLong), card_role::avatarIcon);
    item->setData(static_cast<int>(AvatarTone::primaryContainer), card_role::avatarTone);
    item->setData(QString::fromUtf8(inv.amount), card_role::trailingText);
    item->setData(static_cast<int>(RowTone::success), card_role::trailingTone);
    item->setData(QVariantList{static_cast<int>(Icon::pictureAsPdf)}, card_role::actions);
    item->setData(QStringList{QStringLiteral("Generate PDF")}, card_role::actionTips);
    item->setData(true, card_role::hasMenu);
    // The model owns the item from here on.
    model->appendRow(item);
  }
  auto* list = new CardListView;
  list->setModel(model);
  // The 3 is the number of invoices above. The height fits exactly that many cards with their
  // gaps, and the scroll bar is switched off below, so a fourth invoice needs a 4 here or it lies
  // out of sight.
  list->setFixedHeight(3 * (CardListDelegate::kCardHeight + CardListDelegate::kGap));
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->addWidget(list);
  return section(QStringLiteral("Cards, rows, avatars and the long-list delegate"), body);
}

// The rail and the bar are fed from the same destinations, so the two can be compared side by
// side.
QWidget* navigationSection() {
  auto* body = new QHBoxLayout;
  body->setSpacing(24);
  const QList<Destination> destinations = {
      {QStringLiteral("Invoices"), Icon::dashboard},    {QStringLiteral("Clients"), Icon::group},
      {QStringLiteral("Products"), Icon::inventoryBox}, {QStringLiteral("Ledger"), Icon::accountBalance},
      {QStringLiteral("Settings"), Icon::settings},
  };
  auto* bars = new QVBoxLayout;
  bars->setSpacing(16);
  auto* flat = new TitleBar(QStringLiteral("Client Directory"));
  flat->setCentered(true);
  flat->setBackButton(true);
  flat->addIconAction(Icon::logout, QStringLiteral("Logout"));
  bars->addWidget(flat);

  auto* elevated = new TitleBar;
  auto* brand = new QWidget;
  auto* brandRow = new QHBoxLayout(brand);
  brandRow->setContentsMargins(0, 0, 0, 0);
  brandRow->setSpacing(12);
  brandRow->addWidget(new IconLabel(Icon::accountBalance, 32, &ColorScheme::primary));
  brandRow->addWidget(new Label(QStringLiteral("Venquil Accounts"), text::brandName));
  elevated->setTitleWidget(brand);
  elevated->setCentered(true);
  elevated->setStyle(TitleBarStyle::elevated);
  auto* me = new Avatar(16);
  me->setInitials(QStringLiteral("CH"));
  me->setTextStyle(text::avatarInitials.textStyle());
  me->setClickable(true);
  me->setToolTip(QStringLiteral("Account"));
  elevated->addAction(me);
  elevated->setBottom(new TabBar({QStringLiteral("General"), QStringLiteral("Security")}));
  bars->addWidget(elevated);

  // A copy, because the bar gets one change the rail must not see. Entry 2 is Products; it is
  // given a different icon for its selected state and is then made the current one, so that icon
  // is on view.
  QList<Destination> barDestinations = destinations;
  barDestinations[2].selectedIcon = Icon::inventory;
  auto* bar = new NavigationBar(barDestinations);
  bar->setCurrentIndex(2);
  bars->addWidget(bar);
  bars->addStretch(1);

  // Created after the bars but added to the row first, which puts it at the left edge. The bars
  // get the stretch, while the rail and the menu keep their own width.
  auto* rail = new NavigationRail(destinations);
  rail->setCurrentIndex(1);
  body->addWidget(rail);
  body->addWidget(new Divider(Qt::Vertical));
  body->addLayout(bars, 1);

  auto* menu = new PopupMenu;
  // Plain widget flags make the menu an ordinary child that stands in the page, not a window that
  // pops up over it.
  menu->setWindowFlags(Qt::Widget);
  menu->addHeader(QStringLiteral("Corin Halvey"), QStringLiteral("OWNER"));
  menu->addDivider();
  menu->addItem(QStringLiteral("My Profile"), QStringLiteral("profile"), Icon::person);
  menu->addItem(QStringLiteral("Company Settings"), QStringLiteral("company"), Icon::business);
  menu->addItem(QStringLiteral("Help & Support"), QStringLiteral("help"), Icon::help);
  menu->addDivider();
  menu->addItem(QStringLiteral("Log Out"), QStringLiteral("logout"), Icon::logout, true);
  // Must follow the last addItem(), since the size hint covers just the entries present at this
  // point. An entry added later would not enlarge the menu.
  menu->setFixedSize(menu->sizeHint());
  // Aligned to the top, so the menu is not centred in the height of the taller title bars and
  // rail.
  body->addWidget(menu, 0, Qt::AlignTop);
  return section(QStringLiteral("Title bars, navigation and menus"), body);
}

// A grid of three columns: the small dialogs on 340 high stages in the first row, the taller ones
// on 600 high stages in the second. The dialogs are live. Answering one, or clicking its scrim
// where that is allowed, closes it and leaves its stage bare until a new page is made.
QWidget* dialogsSection() {
  auto* body = new QGridLayout;
  body->setSpacing(12);

  auto* confirm = Dialog::confirm(nullptr, QStringLiteral("Delete Client?"),
                                  QStringLiteral("Are you sure you want to delete \"Harbour Supplies\"?"),
                                  QStringLiteral("Cancel"), QStringLiteral("Delete"), ButtonTone::danger);
  body->addWidget(staged(confirm, 340), 0, 0);

  auto* pin = new Dialog;
  pin->setTitle(QStringLiteral("Enter Owner PIN"));
  pin->setIcon(Icon::lock, colors().error);
  auto* field = new TextField(QStringLiteral("Owner PIN"));
  field->setLeadingIcon(Icon::lock);
  field->setObscured(true);
  pin->setContent(field);
  // Sets the width outright, within the 280 to 560 a dialog uses when it is left unset.
  pin->setContentWidth(300);
  pin->addResultAction(QStringLiteral("Cancel"), QDialog::Rejected);
  // addResultAction() returns the new button, so its tone can be set in the same statement.
  // Actions appear in the order added, which puts Cancel before this one.
  pin->addResultAction(QStringLiteral("Delete Forever"), QDialog::Accepted, ButtonKind::filled)
      ->setTone(ButtonTone::danger);
  body->addWidget(staged(pin, 340), 0, 1);

  // Nothing is connected to chosen() here, so picking an entry has no effect beyond closing the
  // dialog.
  auto* list =
      new ListDialog(QStringLiteral("Select PDF Format"), {{QStringLiteral("Original Copy"), Icon::fileCopy},
                                                           {QStringLiteral("Customer Copy"), Icon::person},
                                                           {QStringLiteral("Both (2 Pages)"), Icon::contentCopy}});
  body->addWidget(staged(list, 340), 0, 2);

  // The user cannot dismiss this one, and nothing here calls accept() or done() on it, so it goes
  // on spinning for as long as the page exists.
  auto* spinner = new ModalSpinner(nullptr, QStringLiteral("Loading company..."));
  body->addWidget(staged(spinner, 600), 1, 0);

  auto* picker = new DatePickerDialog(QDate(2025, 3, 5), QDate(2000, 1, 1), QDate(2101, 1, 1));
  body->addWidget(staged(picker, 600), 1, 1);

  auto* sheet = new BottomSheet;
  auto* currencies = new QWidget;
  auto* currencyColumn = new QVBoxLayout(currencies);
  // No margins and no spacing, so the heading and the clickable rows follow each other without
  // dead strips between them.
  currencyColumn->setContentsMargins(0, 0, 0, 0);
  currencyColumn->setSpacing(0);
  currencyColumn->addWidget(new Label(QStringLiteral("Choose a currency"), &Typography::titleMedium));
  for (const char* currency : {"USD - US Dollar", "EUR - Euro", "INR - Indian Rupee"}) {
    auto* r = new ListRow(QString::fromUtf8(currency));
    r->setClickable(true);
    currencyColumn->addWidget(r);
  }
  sheet->setContent(currencies);
  body->addWidget(staged(sheet, 600), 1, 2);
  return section(QStringLiteral("Dialogs, spinner, date picker and bottom sheet"), body);
}

}  // namespace

// With a null parent the caller owns the page. No scroll area is made here, so a caller whose
// window may be smaller than the page has to put it into one.
QWidget* makeGalleryPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(24);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(24);
  left->addWidget(buttonsSection());
  left->addWidget(fieldsSection());
  left->addWidget(textSection());
  // Keeps the cards at the top when the other column is taller; the right column ends in the same
  // way.
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setSpacing(24);
  right->addWidget(choosingSection());
  right->addWidget(listsSection());
  right->addStretch(1);
  // Equal stretch factors share the spare width evenly between the two columns.
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  outer->addLayout(columns);
  outer->addWidget(navigationSection());
  // Placed below the columns at full width, because it has three stages side by side.
  outer->addWidget(dialogsSection());
  return page;
}

}  // namespace venquil::ui::gallery
