#pragma once
// The workspace chooser after the sign-in: the owner's companies as cards,
// the "New Company" dialog and log-out.
#include <QPointer>
#include <QWidget>

#include "screens/company/company_selection_screen_state.h"
#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"
#include "ui/dialogs.h"

class QStackedLayout;
class QVBoxLayout;

namespace venquil::ui {
class Button;
class CardListView;
class ChoiceChips;
class FloatingButton;
class IconButton;
class Label;
class ModalSpinner;
class StepDots;
class TextField;
}  // namespace venquil::ui

namespace venquil {

class CreateCompanyDialog;

class CompanySelectionScreen : public QWidget {
  Q_OBJECT
 public:
  // Starts loading the companies at once.
  CompanySelectionScreen(ScreenContext& context, AuthService auth, MockDbService& store, QString userEmail,
                         QWidget* parent = nullptr);

  [[nodiscard]] CompanySelectionState* state() const { return state_; }

  // For tests and the screenshot tool.
  [[nodiscard]] ui::CardListView* companyList() const { return list_; }
  [[nodiscard]] const RecordListModel<Company>& companyModel() const { return *model_; }
  [[nodiscard]] ui::FloatingButton* newCompanyButton() const { return newCompany_; }
  [[nodiscard]] ui::IconButton* logoutButton() const { return logout_; }
  [[nodiscard]] CreateCompanyDialog* createDialog() const { return dialog_; }
  [[nodiscard]] ui::ModalSpinner* openingSpinner() const { return spinner_; }
  // The filter over the companies (Ctrl+F; Esc in it empties it).
  [[nodiscard]] ui::TextField* filterField() const { return filter_; }
  // Whether "No matches for …" shows.
  [[nodiscard]] bool showsNoMatches() const;
  // Which of loading, list, empty and no matches the list area shows: 0,
  // 1, 2 or 3.
  [[nodiscard]] int listPage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCompanies();
  void showLoading(bool loading);
  void showOpening(bool opening);
  void updateButtons();
  void openDialog(CreateCompanyState* state);
  void openCompany(const QModelIndex& index);

  CompanySelectionState* state_;
  QStackedLayout* listArea_;
  BoundRecordList<Company>* model_;
  ui::CardListView* list_;
  ui::TextField* filter_;
  NoMatchesPanel noMatches_;
  ui::FloatingButton* newCompany_;
  ui::IconButton* logout_;
  QPointer<CreateCompanyDialog> dialog_;
  QPointer<ui::ModalSpinner> spinner_;
};

// The create-company dialog over the screen's window. A click outside it
// does not close it; Cancel and Esc do. It ends its state when it closes.
class CreateCompanyDialog : public ui::Dialog {
  Q_OBJECT
 public:
  CreateCompanyDialog(CreateCompanyState* state, QWidget* parent);

  [[nodiscard]] CreateCompanyState* state() const { return state_; }
  [[nodiscard]] ui::StepDots* dots() const { return dots_; }
  [[nodiscard]] ui::Label* title() const { return title_; }
  [[nodiscard]] ui::Button* backButton() const { return back_; }
  [[nodiscard]] ui::Button* cancelButton() const { return cancel_; }
  [[nodiscard]] ui::Button* mainButton() const { return main_; }
  [[nodiscard]] ui::TextField* authorizationField() const { return authorization_; }
  [[nodiscard]] ui::TextField* companyNameField() const { return companyName_; }
  [[nodiscard]] ui::TextField* fullNameField() const { return fullName_; }
  [[nodiscard]] ui::TextField* pinField() const { return pin_; }
  [[nodiscard]] ui::TextField* confirmPinField() const { return confirmPin_; }
  [[nodiscard]] ui::ChoiceChips* roleChips() const { return chips_; }
  [[nodiscard]] ui::Label* profileHeading() const { return settingUp_; }
  [[nodiscard]] ui::Label* pinHeading() const { return welcome_; }
  // The content page on show: the step (-1..2), or 3 while creating.
  [[nodiscard]] int shownPage() const;

 private:
  void showStep();
  void submit();

  QPointer<CreateCompanyState> state_;
  ui::StepDots* dots_;
  ui::Label* title_;
  QList<QWidget*> pages_;
  int currentPage_ = -1;
  ui::TextField* authorization_;
  ui::TextField* companyName_;
  ui::TextField* fullName_;
  ui::TextField* pin_;
  ui::TextField* confirmPin_;
  ui::ChoiceChips* chips_;
  ui::Label* settingUp_;
  ui::Label* welcome_;
  ui::Button* back_;
  ui::Button* cancel_;
  ui::Button* main_;
};

}  // namespace venquil
