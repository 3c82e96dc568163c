#pragma once
// What the client directory and the product catalog share: the list of the
// current company's records, the editor opened over it one at a time, and
// the delete question with its answers.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/kit/record_editor_state.h"
#include "screens/kit/record_list_model.h"

namespace venquil {

class RecordListState : public ScreenState {
  Q_OBJECT
 public:
  // Whether "Add" shows.
  [[nodiscard]] bool canAdd() const { return store_.isAdmin(); }
  [[nodiscard]] QList<RowAction> rowActions() const { return rowActionsFor(store_.isAdmin()); }
  // The company's records are still on their way.
  [[nodiscard]] bool isLoading() const { return store_.workspace().isCurrentCompanyLoading(); }

 Q_SIGNALS:
  // Rows came or went, or the records began or ended arriving: whether the
  // empty message shows may differ.
  void recordsChanged();

 protected:
  // `noun` names one record in the delete question and its answers
  // ("Client"). `context` and `store` must outlive this state.
  RecordListState(ScreenContext& context, MockDbService& store, QString noun, QObject* parent);

  // Opens the editor; what it saves reaches the list through the workspace.
  QCoro::Task<> openEditor(Route editor);
  // Asks first; `name` is what the question calls the record.
  QCoro::Task<> remove(QString id, QString name);

  // Says when the list model's rows change.
  void watch(QAbstractItemModel* model);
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
  // The current company's records in the store's order, as the store holds them now.
  [[nodiscard]] const QList<Record>& records() const { return model_->records(); }
  // The same as a model for the page's list; it belongs to this state.
  [[nodiscard]] BoundRecordList<Record>* model() const { return model_; }
  // Shows only the records `typed` finds by searchTextOf; blank shows all.
  void setFilter(const QString& typed) { model_->setFilter(typed); }
  [[nodiscard]] const search::Query& filter() const { return model_->filter(); }

  QCoro::Task<> _add() {
    if (!canAdd()) co_return;
    const Route editor = editorFor(std::nullopt, false);
    auto editing = openEditor(editor);
    co_await std::move(editing);
  }

  // A row menu's choice; one an ordinary member is not offered does nothing.
  QCoro::Task<> _act(RowAction action, Record record) {
    if (!rowActions().contains(action)) co_return;
    switch (action) {
      case RowAction::edit: {
        const Route editor = editorFor(record, false);
        auto editing = openEditor(editor);
        co_await std::move(editing);
        break;
      }
      case RowAction::view: {
        const Route viewer = editorFor(record, true);
        auto showing = openEditor(viewer);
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
      case RowAction::recordPayment:
        break;
    }
  }

 protected:
  RecordListStateOf(ScreenContext& context, MockDbService& store, QString noun, QObject* parent)
      : RecordListState(context, store, std::move(noun), parent),
        model_(new BoundRecordList<Record>(store.workspace(), this)) {
    // Asked only once a filter is typed, when the subclass exists.
    model_->setSearchText([this](const Record& record) { return searchTextOf(record); });
    watch(model_);
  }

  // None edits a new record.
  [[nodiscard]] virtual Route editorFor(std::optional<Record> record, bool readOnly) const = 0;
  [[nodiscard]] virtual QString nameOf(const Record& record) const = 0;
  // What a record is found by: what its row shows and the fields a person
  // would type that it does not.
  [[nodiscard]] virtual QString searchTextOf(const Record& record) const = 0;

 private:
  BoundRecordList<Record>* model_;
};

}  // namespace venquil
