/*
 * Keeps the state around a record's form: its mode, the text each field opened with and the error
 * under each field. Fields come from makeField, which is what lets hasChanges compare them and
 * typing clear their errors. A save runs checkRequired, which empties the errors, then
 * checkNumbers, which adds to them, and ends with finishSaved. Leaving goes through _leaveAsking
 * when changes may need a question first.
 */
#include "screens/kit/record_editor_state.h"

#include <QPointer>

#include "core/number_text.h"

namespace venquil {

QList<RowAction> rowActionsFor(bool admin) {
  if (admin) return {RowAction::edit, RowAction::remove, RowAction::view};
  return {RowAction::view};
}

QString rowActionLabel(RowAction action) {
  switch (action) {
    case RowAction::edit:
      return QStringLiteral("Edit");
    case RowAction::remove:
      return QStringLiteral("Delete");
    case RowAction::recordPayment:
      return QStringLiteral("Record payment");
    case RowAction::view:
      break;
  }
  return QStringLiteral("View Details");
}

QCoro::Task<bool> askToDiscardChanges(ScreenContext& context) {
  const Route question = routes::Confirm{.title = QStringLiteral("Discard changes?"),
                                         .text = QStringLiteral("The changes you made here will be lost."),
                                         .confirmLabel = QStringLiteral("Discard"),
                                         .cancelLabel = QStringLiteral("Keep Editing"),
                                         .destructive = true};
  auto asked = context.showDialog(question);
  const QVariant answer = co_await std::move(asked);
  // An answer without a value reads as false, so the changes are kept.
  co_return answer.toBool();
}

RecordEditorState::RecordEditorState(ScreenContext& context, MockDbService& store, EditorMode mode, QObject* parent)
    : ScreenState(context, parent), store_(store), mode_(mode) {}

EditorMode RecordEditorState::modeOf(bool given, bool readOnly) {
  // Without a record `readOnly` has no effect.
  if (!given) return EditorMode::create;
  return readOnly ? EditorMode::view : EditorMode::edit;
}

QString RecordEditorState::byMode(QString create, QString edit, QString view) const {
  switch (mode_) {
    case EditorMode::create:
      return create;
    case EditorMode::edit:
      return edit;
    case EditorMode::view:
      break;
  }
  return view;
}

void RecordEditorState::leave() { context().pop(); }

bool RecordEditorState::hasChanges() const {
  for (auto field = initial_.cbegin(); field != initial_.cend(); ++field) {
    // Compares text, not meaning: "10" made "10.0" is a change, while typing something and
    // restoring it is not.
    if (field.key()->text() != field.value()) return true;
  }
  return false;
}

QCoro::Task<> RecordEditorState::_leaveAsking() {
  if (isReadOnly() || isBusy() || !hasChanges()) {
    leave();
    co_return;
  }
  // A second Esc while the question is open does not open another.
  if (asking_) co_return;
  QPointer<RecordEditorState> self(this);
  asking_ = true;
  auto asked = askToDiscardChanges(context());
  const bool discard = co_await std::move(asked);
  // The page may have gone while the question was open, and asking_ with it.
  if (!self) co_return;
  asking_ = false;
  if (discard) leave();
}

ui::TextController* RecordEditorState::makeField(const QString& text) {
  auto* field = new ui::TextController(text, this);
  // A controller made elsewhere is missing here, so hasChanges would not see its edits.
  initial_.insert(field, text);
  connect(field, &ui::TextController::textChanged, this, [this, field] {
    // remove() returns how many entries went, so typing in a field without an error emits nothing.
    if (errors_.remove(field) > 0) Q_EMIT errorsChanged();
  });
  return field;
}

bool RecordEditorState::checkRequired(const QList<ui::TextController*>& fields) {
  // Drops number errors of the last save as well, which is why this check comes first.
  errors_.clear();
  for (const ui::TextController* field : fields) {
    if (field->text().isEmpty()) errors_.insert(field, QStringLiteral("Required"));
  }
  Q_EMIT errorsChanged();
  return errors_.isEmpty();
}

bool RecordEditorState::checkNumbers(const QList<ui::TextController*>& fields) {
  bool read = true;
  for (const ui::TextController* field : fields) {
    if (readNumber(field->text())) continue;
    read = false;
    // A "Required" already there is kept, yet the check still fails. With "" and "abc" both
    // required, the first stays "Required", since it reads as 0, and the second gets the number
    // note.
    if (!errors_.contains(field)) errors_.insert(field, notANumberText());
  }
  Q_EMIT errorsChanged();
  return read;
}

void RecordEditorState::finishSaved(const QString& notice) {
  // Popping ends this state: nothing of it is touched afterwards.
  ScreenContext* context = &this->context();
  context->pop(true);
  context->showSuccess(notice);
}

}  // namespace venquil
