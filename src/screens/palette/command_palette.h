#pragma once
// The command palette's window: a field over a short list of what it
// finds. Typing filters, Up and Down move through the list, Enter opens or
// does the marked row, Esc closes.
#include "screens/kit/record_list_model.h"
#include "screens/palette/command_palette_state.h"
#include "ui/dialogs.h"

namespace venquil::ui {
class CardListView;
class TextField;
}  // namespace venquil::ui

namespace venquil {

class CommandPalette : public ui::Dialog {
  Q_OBJECT
 public:
  // The state belongs to the palette.
  explicit CommandPalette(CommandPaletteState* state, QWidget* parent = nullptr);

  [[nodiscard]] CommandPaletteState* state() const { return state_; }
  [[nodiscard]] ui::TextField* field() const { return field_; }
  [[nodiscard]] ui::CardListView* list() const { return list_; }
  // The row Enter chooses.
  [[nodiscard]] int currentRow() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showResults();
  void moveBy(int rows);

  CommandPaletteState* state_;
  ui::TextField* field_;
  ui::CardListView* list_;
  RecordListModel<CommandPaletteState::Result>* model_;
};

}  // namespace venquil
