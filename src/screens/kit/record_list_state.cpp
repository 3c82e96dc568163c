#include "screens/kit/record_list_state.h"

namespace venquil {

RecordListState::RecordListState(ScreenContext& context, MockDbService& store, QString noun, QObject* parent)
    : ScreenState(context, parent), store_(store), noun_(std::move(noun)) {}

void RecordListState::watch(QAbstractItemModel* model) {
  whenRowsChange(model, this, [this] { Q_EMIT recordsChanged(); });
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    if (notice.loadingChanged) Q_EMIT recordsChanged();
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
  if (const std::optional<QString> refusal = refusalBeforeAsking(id)) {
    context().showError(*refusal);
    co_return;
  }
  QPointer<RecordListState> self(this);
  MockDbService* store = &store_;
  const QString noun = noun_;
  setBusy(true);
  const routes::Confirm question{
      .title = QStringLiteral("Delete ") + noun + QStringLiteral("?"),
      .text = QStringLiteral("Are you sure you want to delete \"") + name + QStringLiteral("\"?"),
      .confirmLabel = QStringLiteral("Delete"),
      .cancelLabel = QStringLiteral("Cancel"),
      .destructive = true,
  };
  auto asking = confirm(question);
  const bool yes = co_await std::move(asking);
  if (!self) co_return;
  if (!yes) {
    setBusy(false);
    co_return;
  }
  auto deleting = erase(*store, id);
  const QString failure = QStringLiteral("Error deleting ") + noun.toLower() + QStringLiteral(": ");
  auto attempted = attempt(std::move(deleting), failure);
  const std::optional<Refusal> answer = co_await std::move(attempted);
  if (!self) co_return;
  setBusy(false);
  if (answer && *answer) {
    context().showError(**answer);
    co_return;
  }
  if (answer) context().showNotice(noun + QStringLiteral(" deleted."));
}

}  // namespace venquil
