/*
 * Lays out the activity page and ties its widgets to an ActivityState, which does the reading and
 * holds the lines. Choices in the three drop-downs go to the state's setters; the state answers
 * with linesReset or linesAdded, and the screen copies those lines into the list's model.
 * Scrolling near the end asks the state for more, and activating a row asks it to open the record.
 * The signals are connected before the first read is launched, so its results are not missed.
 */
#include "screens/activity/activity_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>

#include "screens/kit/page.h"
#include "ui/card_list.h"
#include "ui/icons.h"
#include "ui/menus.h"
#include "ui/scaffold.h"

namespace venquil {
namespace {

ui::DropDown* choice(const QString& label, const QStringList& items, int current) {
  auto* field = new ui::DropDown(label);
  field->setItems(items);
  field->setCurrentIndex(current);
  return field;
}

}  // namespace

ActivityScreen::ActivityScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : ListPage(backTitleBar(QStringLiteral("Activity")), parent),
      context_(context),
      state_(new ActivityState(context, store, this)) {
  connect(titleBar(), &ui::TitleBar::backClicked, this, [&context] { context.pop(); });

  ActivityState* state = state_;
  model_ = new RecordListModel<ActivityLine>(
      [state](const ActivityLine& line, int role) -> QVariant {
        switch (role) {
          case ui::card_role::title:
            return line.summary();
          case ui::card_role::subtitle:
            return ActivityState::byline(line);
          case ui::card_role::avatarIcon:
            return static_cast<int>(ui::Icon::schedule);
          default:
            return {};
        }
      },
      this);
  list_ = new ui::CardListView;
  list_->setModel(model_);
  setRows(list_, emptyMessage(ui::Icon::schedule, &ui::ColorScheme::onSurfaceVariant,
                              state_->mayLook() ? QStringLiteral("No activity for these choices.")
                                                : QStringLiteral("Only owners and administrators see the activity.")));

  // The fields get their current index inside choice(), before their signals are connected below,
  // so filling them does not start a read.
  member_ = choice(QStringLiteral("Member"), state_->memberChoices(), state_->member());
  kind_ = choice(QStringLiteral("Records"), ActivityState::kindChoices(), state_->kind());
  period_ = choice(QStringLiteral("Period"), ActivityState::periodChoices(), state_->period());
  auto* bar = new QWidget;
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(16, 8, 16, 4);
  barLayout->setSpacing(12);
  for (ui::DropDown* field : {member_, kind_, period_})
    barLayout->addWidget(field, 1);
  addBar(bar);
  bar->setVisible(state_->mayLook());
  connect(member_, &ui::DropDown::currentIndexChanged, state_, &ActivityState::setMember);
  connect(kind_, &ui::DropDown::currentIndexChanged, state_, &ActivityState::setKind);
  connect(period_, &ui::DropDown::currentIndexChanged, state_, &ActivityState::setPeriod);

  // A new set of lines replaces the model's and starts at the top. The check for more runs here
  // too, because a page too short to scroll may never move the scroll bar and so never trigger it.
  // The state clears its loading flag before this signal; otherwise _loadMore would turn the
  // request down.
  connect(state_, &ActivityState::linesReset, this, [this] {
    model_->setRecords(state_->lines());
    list_->scrollToTop();
    showLines();
    loadMoreWhenNearTheEnd();
  });
  connect(state_, &ActivityState::linesAdded, this, [this](int first, int count) {
    // Only the new rows are appended, so the ones already shown and the scroll position are not
    // reset. This relies on the model and the state's lines having the same order and length up to
    // first.
    for (int i = first; i < first + count; ++i)
      model_->append(state_->lines()[i]);
    showLines();
  });
  connect(state_, &ActivityState::loadingChanged, this, &ActivityScreen::showLines);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ActivityScreen::loadMoreWhenNearTheEnd);
  connect(list_, &ui::CardListView::rowActivated, this, [this](const QModelIndex& index) {
    // The model is looked up by row when the signal arrives, so an index that no longer fits it is
    // ignored.
    if (!index.isValid() || index.row() >= model_->size()) return;
    state_->launch(&ActivityState::_open, model_->at(index.row()));
  });
  showLines();
  state_->launch(&ActivityState::_reload);
  setFocusPolicy(Qt::StrongFocus);
  setFocus();
}

// Loading is reported only while there are no rows, so reading a further page leaves the lines
// already shown in place.
void ActivityScreen::showLines() { showRows(model_->size(), state_->isLoading() && model_->size() == 0); }

void ActivityScreen::loadMoreWhenNearTheEnd() {
  const QScrollBar* bar = list_->verticalScrollBar();
  // Within two screens of the end, or a first page that does not fill one.
  if (bar->maximum() - bar->value() <= 2 * bar->pageStep()) state_->launch(&ActivityState::_loadMore);
}

void ActivityScreen::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape leaves the page; with a modifier held the key goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    context_.pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace venquil
