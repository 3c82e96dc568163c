/*
 * Builds the workspace chooser and its "New Company" dialog as views over state objects that do
 * the actual work. Clicks and Enter launch state methods; the states answer with signals, and the
 * slots here redraw from the state's current values instead of keeping copies. The chooser swaps
 * the pages of a stacked layout, while the dialog shows and hides widgets in a list, so in both
 * places the page constants must match the order in which pages are added.
 */
#include "screens/company/company_selection_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedLayout>

#include "screens/dialog_binding.h"
#include "screens/kit/page.h"
#include "screens/kit/record_views.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

// Positions in listArea_, set by the order of its addWidget calls in the constructor: spinner,
// cards, empty message, no matches. Adding a page in between shifts the later ones.
constexpr int kListLoading = 0;
constexpr int kListCompanies = 1;
constexpr int kListEmpty = 2;
constexpr int kListNoMatches = 3;
// A position in the dialog's pages_, not in listArea_: the four step pages take 0 to 3, so the
// creation page added after them is 4.
constexpr int kCreatingPage = 4;

ui::Label* greyText(const QString& text) {
  auto* label = new ui::Label(text, ui::text::mutedLine);
  label->setWordWrap(true);
  return label;
}

QWidget* emptyState() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 48, 0, 48);
  layout->setSpacing(16);
  auto* icon = new ui::IconLabel(ui::Icon::work, 64, &ui::ColorScheme::primary);
  icon->setOpacity(0.5);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* text = greyText(QStringLiteral("No companies yet. Tap + New Company to get started!"));
  text->setAlignment(Qt::AlignHCenter);
  layout->addWidget(text);
  layout->addStretch(1);
  return box;
}

// One card row of a company: its name, the owner and an arrow to open it.
QVariant companyRow(const Company& company, const QString& owner, int role) {
  // Roles not listed get an empty QVariant. The actions and actionTips lists run in parallel, so
  // another icon needs a tip at the same position.
  switch (role) {
    case ui::card_role::title:
      return company.name();
    case ui::card_role::subtitle:
      return QStringLiteral("Owner: ") + owner;
    case ui::card_role::avatarIcon:
      return static_cast<int>(ui::Icon::business);
    case ui::card_role::actions:
      return QVariantList{static_cast<int>(ui::Icon::arrowForward)};
    case ui::card_role::actionTips:
      return QStringList{QStringLiteral("Open")};
    default:
      return {};
  }
}

QWidget* loadingState() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 48, 0, 48);
  layout->addWidget(new ui::Spinner, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return box;
}

// A page of the dialog: its widgets one under the other.
QWidget* stepPage(std::initializer_list<QWidget*> widgets) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // The order of the list is the order on the page, from top to bottom; the layout also gives the
  // widgets their parent, the page.
  for (QWidget* widget : widgets)
    layout->addWidget(widget);
  layout->addStretch(1);
  return page;
}

// Sets no length limit: the two fields for a new PIN add theirs afterwards, the authorization
// field goes without.
ui::TextField* obscuredPinField(const QString& label, ui::Icon icon) {
  auto* field = new ui::TextField(label);
  field->setLeadingIcon(icon);
  field->setObscured(true);
  field->setInputKind(ui::InputKind::number);
  return field;
}

}  // namespace

// ---- the screen ----

CompanySelectionScreen::CompanySelectionScreen(ScreenContext& context, AuthService auth, MockDbService& store,
                                               QString userEmail, QWidget* parent)
    : QWidget(parent), state_(new CompanySelectionState(context, std::move(auth), store, std::move(userEmail), this)) {
  auto* scaffold = pageScaffold(this);

  auto* bar = new ui::TitleBar(QStringLiteral("Select Company Workspace"));
  bar->setCentered(true);
  bar->setStyle(ui::TitleBarStyle::elevated);
  logout_ = bar->addIconAction(ui::Icon::logout, QStringLiteral("Logout"));
  connect(logout_, &QAbstractButton::clicked, state_, [this] { state_->launch(&CompanySelectionState::_logout); });
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(600, 24);
  scaffold->setBody(body);
  auto* welcome = new ui::Label(QStringLiteral("Welcome, ") + state_->userEmail(), ui::text::screenTitle);
  welcome->setWordWrap(true);
  body->addWidget(welcome);
  body->addWidget(greyText(QStringLiteral("Select a workspace to continue")));
  body->addSpacing(16);
  filter_ = new ui::TextField;
  filter_->setHint(QStringLiteral("Filter"));
  filter_->setLeadingIcon(ui::Icon::search);
  // The key presses of the inner editor pass through eventFilter() before the editor itself
  // handles them.
  filter_->editor()->installEventFilter(this);
  body->addWidget(filter_);
  addFindShortcut(this, filter_);

  auto* listHolder = new QWidget;
  listArea_ = new QStackedLayout(listHolder);
  listArea_->addWidget(loadingState());
  // The cards show the signed-in address, not the company's own ownerEmail. The two match once
  // normalized, since the state's model admits only such companies, but their spelling may differ.
  const QString owner = state_->userEmail();
  model_ = state_->model();
  model_->setDescribe([owner](const Company& company, int role) { return companyRow(company, owner, role); });
  list_ = new ui::CardListView;
  list_->setModel(model_);
  // The page scrolls, not the list: it is as tall as its cards, and the
  // free space stays below it however few cards there are.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The fixed height itself is set in showCompanies() and has to follow the row count, as the list
  // has no scroll bar to reach cards that are cut off.
  list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A tap on the card and one on its arrow do the same thing.
  connect(list_, &ui::CardListView::rowActivated, this, &CompanySelectionScreen::openCompany);
  connect(list_, &ui::CardListView::actionClicked, this, &CompanySelectionScreen::openCompany);
  auto* cards = new QWidget;
  auto* cardsLayout = new QVBoxLayout(cards);
  cardsLayout->setContentsMargins(0, 0, 0, 0);
  cardsLayout->addWidget(list_);
  cardsLayout->addStretch(1);
  listArea_->addWidget(cards);
  listArea_->addWidget(emptyState());
  noMatches_ = makeNoMatchesPanel();
  connect(noMatches_.clear, &QAbstractButton::clicked, this, [this] {
    filter_->setText(QString());
    filter_->editor()->setFocus(Qt::OtherFocusReason);
  });
  listArea_->addWidget(noMatches_.widget);
  body->addWidget(listHolder);
  // Room under the last card for the floating button.
  body->addSpacing(72);

  newCompany_ = new ui::FloatingButton(ui::Icon::addBusiness, QStringLiteral("New Company"));
  connect(newCompany_, &QAbstractButton::clicked, state_, [this] { state_->_createCompany(); });
  scaffold->setFloatingButton(newCompany_);

  // The model is filtered first, because showCompanies() takes the height and the page from the
  // result. The highlight belongs to the delegate, not the model, so cards that stay in place need
  // the explicit repaint to show it.
  connect(filter_, &ui::TextField::textChanged, this, [this](const QString& typed) {
    model_->setFilter(typed);
    list_->cardDelegate()->setHighlight(search::Query(typed));
    list_->viewport()->update();
    showCompanies();
  });
  connect(state_, &CompanySelectionState::companiesChanged, this, &CompanySelectionScreen::showCompanies);
  connect(state_, &CompanySelectionState::loadingChanged, this, &CompanySelectionScreen::showLoading);
  connect(state_, &CompanySelectionState::openingChanged, this, &CompanySelectionScreen::showOpening);
  connect(state_, &CompanySelectionState::busyChanged, this, &CompanySelectionScreen::updateButtons);
  connect(state_, &CompanySelectionState::loadingChanged, this, &CompanySelectionScreen::updateButtons);
  connect(state_, &CompanySelectionState::createCompanyOpened, this, &CompanySelectionScreen::openDialog);
  // The state signals only changes, so its present values are applied once by hand. The load is
  // launched last, when the widgets exist and the connections are made, so that its first signals
  // are not lost.
  showCompanies();
  showLoading(state_->isLoading());
  updateButtons();
  state_->launch(&CompanySelectionState::_loadCompanies);
}

// A new company has to wait for the load, as _createCompany() returns null until then. Logging out
// stays possible during a slow load and is blocked only while the state is busy.
void CompanySelectionScreen::updateButtons() {
  newCompany_->setEnabled(!state_->isLoading() && !state_->isBusy());
  logout_->setEnabled(!state_->isBusy());
}

int CompanySelectionScreen::listPage() const { return listArea_->currentIndex(); }

void CompanySelectionScreen::showLoading(bool loading) {
  if (loading) {
    listArea_->setCurrentIndex(kListLoading);
    return;
  }
  // A filter that finds nothing leaves the list (and the filter) in place.
  const bool none = state_->companies().isEmpty();
  // An empty result has two meanings: with a filter set it shows "no matches", without one it
  // shows the invitation to create a company. With at least one company the cards show, filter or
  // not.
  const bool filtered = !model_->filter().isEmpty();
  if (none && filtered) {
    setNoMatchesText(noMatches_, model_->filter().text());
    listArea_->setCurrentIndex(kListNoMatches);
  } else {
    listArea_->setCurrentIndex(none ? kListEmpty : kListCompanies);
  }
}

bool CompanySelectionScreen::showsNoMatches() const { return listArea_->currentIndex() == kListNoMatches; }

bool CompanySelectionScreen::eventFilter(QObject* watched, QEvent* event) {
  // The event type is tested before the cast, which is valid only for key events. Returning true
  // keeps a key that filterFieldKey() has used from reaching the editor as well.
  if (watched == filter_->editor() && event->type() == QEvent::KeyPress &&
      filterFieldKey(*static_cast<QKeyEvent*>(event), *filter_, list_, model_->rowCount())) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CompanySelectionScreen::showCompanies() {
  // One row height is asked for with an empty option and index and used for the whole list, so the
  // cards must all be equally tall. With a height of 80, three companies give 240 and none gives
  // 0.
  const int rowHeight = list_->cardDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()).height();
  list_->setFixedHeight(model_->rowCount() * rowHeight);
  // During a load the spinner page stays, even if rows arrive; loadingChanged switches the page at
  // the end.
  if (!state_->isLoading()) showLoading(false);
}

void CompanySelectionScreen::openCompany(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The row is looked up in model_, the model that list_ shows. _selectCompany() takes its company
  // by value, so a refill of the model during the opening does not change which one is opened.
  state_->launch(&CompanySelectionState::_selectCompany, model_->at(index.row()));
}

void CompanySelectionScreen::showOpening(bool opening) {
  if (!opening) {
    // deleteLater() frees the spinner only once control is back in the event loop; spinner_ then
    // turns null by itself, and a later opening creates a new one.
    if (spinner_) {
      spinner_->accept();
      spinner_->deleteLater();
    }
    return;
  }
  if (spinner_) return;
  spinner_ = new ui::ModalSpinner(this);
  // It covers the window, not this screen: it goes when the screen does.
  connect(state_, &QObject::destroyed, spinner_, &QObject::deleteLater);
  spinner_->open();
}

void CompanySelectionScreen::openDialog(CreateCompanyState* state) {
  // Reached through createCompanyOpened, not through the button, whose handler ignores what
  // _createCompany() returns. open() does not block, so the dialog's life goes on after this slot.
  dialog_ = new CreateCompanyDialog(state, this);
  dialog_->open();
}

// ---- the dialog ----

CreateCompanyDialog::CreateCompanyDialog(CreateCompanyState* state, QWidget* parent)
    : ui::Dialog(parent), state_(state) {
  setDismissible(false);
  setContentWidth(400);

  auto* header = new QWidget;
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(12);
  dots_ = new ui::StepDots(state->dotCount());
  headerLayout->addWidget(dots_);
  title_ = new ui::Label(QString(), ui::text::stepTitle);
  headerLayout->addWidget(title_, 1);
  setHeader(header);

  // One page per step and one for the creation; only the current one is
  // shown, so the card fits it rather than the tallest.
  auto* content = new QWidget;
  auto* pagesLayout = new QVBoxLayout(content);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  // Pages start hidden, and the order of these calls fixes their index: showStep() finds the page
  // of a step at step + 1.
  const auto addPage = [this, pagesLayout](QWidget* page) {
    page->hide();
    pagesLayout->addWidget(page);
    pages_.append(page);
  };

  authorization_ = obscuredPinField(QStringLiteral("Enter an Existing Owner/Admin PIN"), ui::Icon::lock);
  // The field is bound to a text controller of the state, as are the other fields. next() reads
  // the controllers, and the text outlasts the hiding of a page when the user goes back.
  authorization_->bind(state->authorizationPin());
  // This page is built even when no authorization is needed and the steps start at the company
  // name; otherwise the later indices would shift by one.
  addPage(stepPage({greyText(QStringLiteral("Creating a new company requires authorization.")), authorization_}));

  companyName_ = new ui::TextField(QStringLiteral("Company / Business Name"));
  companyName_->setLeadingIcon(ui::Icon::business);
  companyName_->setCapitalizeWords(true);
  companyName_->bind(state->companyName());
  addPage(stepPage({greyText(QStringLiteral("Give your business a name.")), companyName_}));

  settingUp_ = new ui::Label(QString(), ui::text::sectionHeading);
  settingUp_->setWordWrap(true);
  fullName_ = new ui::TextField(QStringLiteral("Your Full Name"));
  fullName_->setHint(QStringLiteral("e.g. Corin Halvey"));
  fullName_->setLeadingIcon(ui::Icon::person);
  fullName_->setCapitalizeWords(true);
  fullName_->bind(state->fullName());
  auto* roleLabel = new ui::Label(QStringLiteral("Role"), ui::text::fieldLabel);
  chips_ = new ui::ChoiceChips(CreateCompanyState::roles());
  // Chosen before the connection is made, so the initial selection does not come back as a role
  // change.
  chips_->setCurrentIndex(static_cast<int>(CreateCompanyState::roles().indexOf(state->role())));
  connect(chips_, &ui::ChoiceChips::currentIndexChanged, state, [this](int index) {
    // For an index outside the list, such as -1, value() yields an empty string, which setRole()
    // ignores as an unknown role.
    if (state_) state_->setRole(CreateCompanyState::roles().value(index));
  });
  addPage(stepPage({settingUp_, greyText(QStringLiteral("Create the first admin profile for this company.")), fullName_,
                    roleLabel, chips_}));

  welcome_ = new ui::Label(QString(), ui::text::sectionHeading);
  welcome_->setWordWrap(true);
  pin_ = obscuredPinField(QStringLiteral("Set PIN Code"), ui::Icon::lock);
  // Both PIN fields share this limit, so any PIN that fits the first can be repeated in the
  // second. The lower bound of 4 characters is checked in the state's create().
  pin_->setMaxLength(CreateCompanyState::kMaxPinLength);
  pin_->bind(state->pin());
  confirmPin_ = obscuredPinField(QStringLiteral("Confirm PIN Code"), ui::Icon::lockOpen);
  confirmPin_->setMaxLength(CreateCompanyState::kMaxPinLength);
  confirmPin_->bind(state->confirmPin());
  addPage(stepPage({welcome_, greyText(QStringLiteral("Set a secure PIN for your profile. You'll use this to login.")),
                    pin_, confirmPin_}));

  auto* creating = new QWidget;
  creating->setFixedHeight(200);
  auto* creatingLayout = new QVBoxLayout(creating);
  creatingLayout->addStretch(1);
  creatingLayout->addWidget(new ui::Spinner, 0, Qt::AlignHCenter);
  creatingLayout->addSpacing(16);
  auto* creatingText = greyText(QStringLiteral("Creating your workspace..."));
  creatingText->setAlignment(Qt::AlignHCenter);
  creatingLayout->addWidget(creatingText);
  creatingLayout->addStretch(1);
  addPage(creating);
  setContent(content);

  back_ = addAction(QStringLiteral("Back"));
  cancel_ = addAction(QStringLiteral("Cancel"));
  main_ = addAction(QString(), ui::ButtonKind::filled);
  connect(back_, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->back();
  });
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(main_, &QAbstractButton::clicked, this, &CreateCompanyDialog::submit);

  // Enter moves on like the main button; in the first PIN field it goes to the second.
  for (ui::TextField* field : {authorization_, companyName_, fullName_, confirmPin_})
    connect(field, &ui::TextField::submitted, this, &CreateCompanyDialog::submit);
  connect(pin_, &ui::TextField::submitted, this, [this] { confirmPin_->editor()->setFocus(); });

  // One slot serves the three signals: showStep() works everything out afresh, so it may run
  // several times for one action and in any order.
  connect(state, &CreateCompanyState::stepChanged, this, &CreateCompanyDialog::showStep);
  connect(state, &CreateCompanyState::savingChanged, this, &CreateCompanyDialog::showStep);
  connect(state, &CreateCompanyState::busyChanged, this, &CreateCompanyDialog::showStep);
  bindDialogState(this, state);
  showStep();
}

// Undoes the shift by one: page 0 is step -1, the authorization, and page 4, the creation, gives
// 3.
int CreateCompanyDialog::shownPage() const { return currentPage_ - 1; }

void CreateCompanyDialog::submit() {
  // No check for a running operation is needed here: next() returns at once while the state is
  // saving, busy or closed.
  if (state_) state_->launch(&CreateCompanyState::next);
}

void CreateCompanyDialog::showStep() {
  if (!state_) return;
  const CreateCompanyState& state = *state_;
  const bool busy = state.isCreating() || state.isChecking();
  dots_->setCurrent(state.dotIndex());
  title_->setText(CreateCompanyState::stepTitle(state.step()));
  // Both headings are read anew from the controllers on each call, which is how a name typed on
  // one page appears on the next.
  settingUp_->setText(QStringLiteral("Setting up \"") + state.companyName()->text() + QStringLiteral("\""));
  welcome_->setText(QStringLiteral("Welcome, ") + state.fullName()->text() + QStringLiteral("!"));
  // Steps run from -1 to 2, so the company step 0 is page 1 and the PIN step 2 is page 3. The
  // creation is no step of its own and overrides the mapping.
  const int page = state.isCreating() ? kCreatingPage : state.step() + 1;
  const bool moved = currentPage_ != page;
  if (moved) {
    // On the first call currentPage_ is still -1 and there is nothing to hide. Hiding comes before
    // showing, so two pages are never laid out together.
    if (currentPage_ >= 0) pages_[currentPage_]->hide();
    pages_[page]->show();
    currentPage_ = page;
  }
  back_->setVisible(state.showsBack());
  back_->setEnabled(!busy);
  main_->setText(state.mainLabel());
  main_->setBusy(busy);
  // Focus moves only with the page. A rejected authorization PIN turns busy on and off while page
  // 0 stays, so the cursor is left alone; the creation page has no field to focus.
  if (moved && !state.isCreating()) {
    ui::TextField* field = state.step() == CreateCompanyState::kAuthorizationStep ? authorization_
                           : state.step() == CreateCompanyState::kCompanyStep     ? companyName_
                           : state.step() == CreateCompanyState::kProfileStep     ? fullName_
                                                                                  : pin_;
    field->editor()->setFocus();
  }
}

}  // namespace venquil
