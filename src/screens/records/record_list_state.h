#pragma once
// What the client directory and the product catalog share: the list of the
// current company's records, the editor opened over it one at a time, and
// the delete question with its answers.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/records/record_editor_state.h"

namespace venquil {

class RecordListState : public ScreenState {
  Q_OBJECT
 public:
  // Whether "Add" shows.
  [[nodiscard]] bool canAdd() const { return store_.isAdmin(); }
  [[nodiscard]] QList<RowAction> rowActions() const { return rowActionsFor(store_.isAdmin()); }

  // Takes the current company's records from the store; without a company
  // the list stays as it is.
  void load();

 Q_SIGNALS:
  void recordsChanged();

 protected:
  // `noun` names one record in the delete question and its answers
  // ("Client"). `context` and `store` must outlive this state.
  RecordListState(ScreenContext& context, MockDbService& store, QString noun, QObject* parent);

  // Opens the editor; the list reloads when it closes after a save.
  QCoro::Task<> openEditor(Route editor, bool readOnly);
  // Asks first; `name` is what the question calls the record.
  QCoro::Task<> remove(QString id, QString name);

  virtual void fetch(const QString& companyId) = 0;
  virtual QCoro::Task<Refusal> erase(MockDbService& store, QString id) = 0;
  // The store's refusal of the delete when it can be known from what the
  // store holds (a record still in use), so that nobody is asked first.
  [[nodiscard]] virtual std::optional<QString> refusalBeforeAsking(const QString& id) const {
    (void)id;
    return std::nullopt;
  }

  MockDbService& store_;

 private:
  QString noun_;
};

// The typed half: which records, which editor, which name a row goes by.
template <typename Record>
class RecordListStateOf : public RecordListState {
 public:
  // In the store's order.
  [[nodiscard]] const QList<Record>& records() const { return records_; }

  QCoro::Task<> _add() {
    if (!canAdd()) co_return;
    const Route editor = editorFor(std::nullopt, false);
    auto editing = openEditor(editor, false);
    co_await std::move(editing);
  }

  // A row menu's choice; one an ordinary member is not offered does nothing.
  QCoro::Task<> _act(RowAction action, Record record) {
    if (!rowActions().contains(action)) co_return;
    switch (action) {
      case RowAction::edit: {
        const Route editor = editorFor(record, false);
        auto editing = openEditor(editor, false);
        co_await std::move(editing);
        break;
      }
      case RowAction::view: {
        const Route viewer = editorFor(record, true);
        auto showing = openEditor(viewer, true);
        co_await std::move(showing);
        break;
      }
      case RowAction::remove: {
        const QString id = record.id();
        const QString name = nameOf(record);
        auto removing = remove(id, name);
        co_await std::move(removing);
        break;
      }
    }
  }

 protected:
  using RecordListState::RecordListState;

  // None edits a new record.
  [[nodiscard]] virtual Route editorFor(std::optional<Record> record, bool readOnly) const = 0;
  [[nodiscard]] virtual QString nameOf(const Record& record) const = 0;
  [[nodiscard]] virtual QList<Record> recordsOf(const QString& companyId) const = 0;

  void fetch(const QString& companyId) final {
    records_ = recordsOf(companyId);
    Q_EMIT recordsChanged();
  }

 private:
  QList<Record> records_;
};

}  // namespace venquil
