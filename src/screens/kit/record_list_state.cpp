/*
 * Runs the editor and the delete question of a record list one at a time, with the inherited busy
 * flag as the lock. Both coroutines test the flag before they set it, then wait, and reach the
 * state afterwards only through a QPointer, since it may be destroyed while they are suspended.
 */
#include "screens/kit/record_list_state.h"

#include "screens/kit/delete_flow.h"

namespace venquil {

RecordListState::RecordListState(ScreenContext& context, MockDbService& store, QString noun, QObject* parent)
    : ScreenState(context, parent), store_(store), noun_(std::move(noun)) {}

void RecordListState::watch(QAbstractItemModel* model) {
  whenRowsChange(model, this, [this] { Q_EMIT recordsChanged(); });
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    // Rows may show the company's currency symbol: a change made in the
    // company's settings shows at once.
    if (notice.loadingChanged || notice.companyChanged) Q_EMIT recordsChanged();
  });
}

QCoro::Task<> RecordListState::openEditor(Route editor) {
  // A second click while one editor or question is open would open another.
  if (isBusy()) co_return;
  QPointer<RecordListState> self(this);
  setBusy(true);
  auto shown = context().push(editor);
  co_await std::move(shown);
  if (self) setBusy(false);
}

QCoro::Task<> RecordListState::remove(QString id, QString name) {
  if (isBusy() || !store_.isAdmin()) co_return;
  QPointer<RecordListState> self(this);
  MockDbService* store = &store_;
  const QString noun = noun_;
  // With the noun "Client" the title reads "Delete Client?", a failure starts with "Error deleting
  // client: " and success says "Client deleted."
  Deletion deletion{
      .refusal = refusalBeforeAsking(id),
      .question = deleteQuestion(QStringLiteral("Delete ") + noun + QStringLiteral("?"),
                                 QStringLiteral("Are you sure you want to delete \"") + name + QStringLiteral("\"?")),
      .erase = [this, store, id] { return erase(*store, id); },
      .failurePrefix = QStringLiteral("Error deleting ") + noun.toLower() + QStringLiteral(": "),
      .deleted = ui::Notice{.message = noun + QStringLiteral(" deleted.")},
  };
  setBusy(true);
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  const StoreOutcome outcome = co_await std::move(deleting);
  // An outcome that is not shown leaves the flag set, so later calls of openEditor and remove
  // return at once.
  if (self && outcome.isShown()) setBusy(false);
}

}  // namespace venquil
