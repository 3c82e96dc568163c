#pragma once
// The company settings page: the logo, the details and the base currency of
// the current company, their save, and for the owner the danger zone with
// the company's deletion.
#include <QPointer>
#include <QWidget>

#include "screens/settings/company_settings_state.h"
#include "screens/settings/currency_picker.h"
#include "ui/style.h"

namespace venquil {

namespace ui {
class Button;
class TextField;
}  // namespace ui

// The logo in its rounded box, or the business icon, with the camera button
// on its lower right corner. A click, Enter or Space picks another.
class LogoBox : public ui::KitButton {
  Q_OBJECT
 public:
  explicit LogoBox(QWidget* parent = nullptr);
  // A null image shows the icon.
  void setImage(const QImage& image);
  [[nodiscard]] const QImage& image() const { return image_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

class CompanySettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // The services must outlive the page; `files` may be null.
  CompanySettingsScreen(ScreenContext& context, AuthService auth, MockDbService& store, FileDialogs* files,
                        QWidget* parent = nullptr);

  [[nodiscard]] CompanySettingsState* state() const { return state_; }
  // Null without a company.
  [[nodiscard]] LogoBox* logoBox() const { return logo_; }
  [[nodiscard]] ui::TextField* currencyField() const { return currency_; }
  [[nodiscard]] const QList<ui::TextField*>& fields() const { return fields_; }
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  // Null for a member who is not the owner.
  [[nodiscard]] ui::Button* deleteButton() const { return delete_; }
  // The deletion dialog on show, and the picker while open.
  [[nodiscard]] ui::Dialog* deleteDialog() const { return deleteDialog_; }
  [[nodiscard]] CurrencyPickerSheet* currencyPicker() const { return picker_; }

  // What the currency field's tap does.
  CurrencyPickerSheet* openCurrencyPicker();

 protected:
  // Esc leaves, as the back arrow does (the page without a company or
  // member has no arrow).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* makeDetails();
  QWidget* makeDangerZone();
  void showLogo();
  void showDeleteStep(DeleteCompanyState* deletion);

  CompanySettingsState* state_;
  LogoBox* logo_ = nullptr;
  ui::TextField* currency_ = nullptr;
  QList<ui::TextField*> fields_;
  ui::Button* save_ = nullptr;
  ui::Button* delete_ = nullptr;
  QPointer<ui::Dialog> deleteDialog_;
  QPointer<CurrencyPickerSheet> picker_;
};

}  // namespace venquil
