#pragma once
// The activity page, pushed from the settings page for owners and
// administrators: who did what and when, newest first, narrowed by member,
// kind and period; the next lines are read as the list nears its end, and a
// line opens the record it tells of.
#include <QWidget>

#include "screens/activity/activity_screen_state.h"
#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"

namespace venquil::ui {
class CardListView;
class DropDown;
}  // namespace venquil::ui

namespace venquil {

class ActivityScreen : public ListPage {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen. The first page is asked
  // for at once.
  ActivityScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] ActivityState* state() const { return state_; }
  [[nodiscard]] ui::CardListView* list() const { return list_; }
  [[nodiscard]] const RecordListModel<ActivityLine>& model() const { return *model_; }
  [[nodiscard]] ui::DropDown* memberField() const { return member_; }
  [[nodiscard]] ui::DropDown* kindField() const { return kind_; }
  [[nodiscard]] ui::DropDown* periodField() const { return period_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showLines();
  void loadMoreWhenNearTheEnd();

  ScreenContext& context_;
  ActivityState* state_;
  RecordListModel<ActivityLine>* model_;
  ui::CardListView* list_;
  ui::DropDown* member_;
  ui::DropDown* kind_;
  ui::DropDown* period_;
};

}  // namespace venquil
