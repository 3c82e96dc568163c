#pragma once
// What the client and product editors share: the three modes (a new record,
// an edited one, one only shown), the saving flag that keeps a second save
// from starting, and "Required" under the required fields left empty.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

#include "screens/screen_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

enum class EditorMode { create, edit, view };

// The actions of a record's row menu, in the order the menu shows them.
// recordPayment is offered on invoices only.
enum class RowAction { edit, remove, view, recordPayment };
// Administrators may change and delete records; everyone may look at them.
QList<RowAction> rowActionsFor(bool admin);
QString rowActionLabel(RowAction action);
// Esc in an editor with unsaved changes asks this first; true when the
// person chose to discard them. `context` must outlive the question.
QCoro::Task<bool> askToDiscardChanges(ScreenContext& context);

class RecordEditorState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  RecordEditorState(ScreenContext& context, MockDbService& store, EditorMode mode, QObject* parent = nullptr);

  [[nodiscard]] EditorMode mode() const { return mode_; }
  [[nodiscard]] bool isReadOnly() const { return mode_ == EditorMode::view; }
  [[nodiscard]] bool isSaving() const { return isBusy(); }
  // "Required" while `field` is a required one left empty at the last save,
  // or the note that its text is not a number; empty otherwise.
  [[nodiscard]] QString errorOf(const ui::TextController* field) const { return errors_.value(field); }

  // The back arrow and Esc: the page goes without a result, even while a
  // save runs (its answer then shows nothing).
  void leave();
  // Esc: leaves as leave() does, but asks first when a field was changed.
  QCoro::Task<> _leaveAsking();
  // Whether any field's text differs from what it opened with.
  [[nodiscard]] bool hasChanges() const;

 Q_SIGNALS:
  void errorsChanged();

 protected:
  // A record given opens for editing or, read-only, for viewing; none is a new one.
  [[nodiscard]] static EditorMode modeOf(bool given, bool readOnly);
  // The one of three texts that fits the mode.
  [[nodiscard]] QString byMode(QString create, QString edit, QString view) const;
  // Marks each empty one; true when none is. Spaces count as filled.
  bool checkRequired(const QList<ui::TextController*>& fields);
  // Marks each one not marked yet whose text does not read as a number
  // (an empty one reads as 0); true when none is. Runs after checkRequired.
  bool checkNumbers(const QList<ui::TextController*>& fields);
  // A field's "Required" goes as soon as it is typed into, not at the next save.
  ui::TextController* makeField(const QString& text);
  // Closes the page with the result true and says so in green.
  void finishSaved(const QString& notice);

  MockDbService& store_;

 private:
  EditorMode mode_;
  QHash<const ui::TextController*, QString> errors_;
  // Each field's text as the editor opened.
  QHash<const ui::TextController*, QString> initial_;
  bool asking_ = false;
};

}  // namespace venquil
