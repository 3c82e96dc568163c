#pragma once
// A list of records as an item model, for the kit's CardListView and every
// other list that grows with the business. The screen says once how a
// record shows (a function from a record and a role to a value, the roles
// being ui::card_role's); the model keeps the records and tells the view
// what changed, so a list of thousands is painted, never built from widgets.
// Qt Core only: states may own one.
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "core/text_search.h"
#include "services/workspace.h"

namespace venquil {

template <typename Record>
class RecordListModel : public QAbstractListModel {
 public:
  // What `record` shows for `role`; an invalid QVariant where it shows nothing.
  using Describe = std::function<QVariant(const Record& record, int role)>;

  explicit RecordListModel(Describe describe, QObject* parent = nullptr)
      : QAbstractListModel(parent), describe_(std::move(describe)) {}

  // How rows show, for a model made by a state before its view exists.
  void setDescribe(Describe describe) {
    describe_ = std::move(describe);
    if (!records_.isEmpty()) Q_EMIT dataChanged(index(0), index(size() - 1));
  }

  [[nodiscard]] const QList<Record>& records() const { return records_; }
  [[nodiscard]] const Record& at(int row) const { return records_.at(row); }
  [[nodiscard]] int size() const { return static_cast<int>(records_.size()); }
  // The row of the record with `id`; -1 when none shows.
  [[nodiscard]] int rowOf(const QString& id) const {
    for (qsizetype i = 0; i < records_.size(); ++i) {
      if (records_[i].id() == id) return static_cast<int>(i);
    }
    return -1;
  }

  // Replaces every row, as after a reload.
  void setRecords(QList<Record> records) {
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
  }
  void append(Record record) {
    const int row = size();
    beginInsertRows(QModelIndex(), row, row);
    records_.append(std::move(record));
    endInsertRows();
  }
  // Changes the rows to `next` by the fewest moves for a change in one
  // place: the rows `same` pairs at both ends stay (repainted if changed),
  // and only those between are taken out and put in. Rows around the
  // change keep their place, selection and scroll position.
  template <typename Same>
  void update(QList<Record> next, Same same) {
    qsizetype head = 0;
    const qsizetype shared = std::min(records_.size(), next.size());
    while (head < shared && same(records_[head], next[head]))
      ++head;
    qsizetype tail = 0;
    while (tail < shared - head && same(records_[records_.size() - 1 - tail], next[next.size() - 1 - tail]))
      ++tail;
    for (qsizetype i = 0; i < head; ++i) {
      if (!(records_[i] == next[i])) replace(static_cast<int>(i), next[i]);
    }
    const qsizetype oldMiddle = records_.size() - head - tail;
    if (oldMiddle > 0) {
      beginRemoveRows(QModelIndex(), static_cast<int>(head), static_cast<int>(head + oldMiddle - 1));
      records_.remove(head, oldMiddle);
      endRemoveRows();
    }
    const qsizetype newMiddle = next.size() - head - tail;
    if (newMiddle > 0) {
      beginInsertRows(QModelIndex(), static_cast<int>(head), static_cast<int>(head + newMiddle - 1));
      for (qsizetype i = head; i < head + newMiddle; ++i)
        records_.insert(i, next[i]);
      endInsertRows();
    }
    for (qsizetype i = next.size() - tail; i < next.size(); ++i) {
      if (!(records_[i] == next[i])) replace(static_cast<int>(i), next[i]);
    }
  }
  // A row outside the list is ignored.
  void replace(int row, Record record) {
    if (row < 0 || row >= size()) return;
    records_[row] = std::move(record);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
  }
  void remove(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    records_.removeAt(row);
    endRemoveRows();
  }

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : size();
  }
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (!describe_) return {};
    return describe_(records_.at(index.row()), role);
  }

 private:
  Describe describe_;
  QList<Record> records_;
};

// Calls `onChange` in `context` whenever rows of `model` come or go, or
// the whole list is read again; with `changedRowsToo`, also when a row
// changes where it stands.
template <typename F>
void whenRowsChange(QAbstractItemModel* model, QObject* context, F onChange, bool changedRowsToo = false) {
  QObject::connect(model, &QAbstractItemModel::rowsInserted, context, onChange);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, onChange);
  QObject::connect(model, &QAbstractItemModel::modelReset, context, onChange);
  if (changedRowsToo) QObject::connect(model, &QAbstractItemModel::dataChanged, context, onChange);
}

// A RecordListModel that follows the workspace: it shows the records of one
// kind that belong (by default, the current company's, following the
// company when it changes) in the workspace's order, and applies each
// notice row by row, so the rows around a change keep their place,
// selection and scroll position. A change to many rows at once (a load, a
// restore) reads the list again instead. With a filter, only the records
// it finds show, and a record that changes shows or goes as it then
// matches.
template <typename Record>
class BoundRecordList : public RecordListModel<Record> {
  using Base = RecordListModel<Record>;

 public:
  using Belongs = std::function<bool(const Record& record)>;

  // The current company's records.
  explicit BoundRecordList(const Workspace& workspace, QObject* parent = nullptr)
      : Base({}, parent), workspace_(workspace), followsCompany_(true) {
    bind();
  }
  // The records `belongs` takes, whichever company is current.
  BoundRecordList(const Workspace& workspace, Belongs belongs, QObject* parent = nullptr)
      : Base({}, parent), workspace_(workspace), belongs_(std::move(belongs)) {
    bind();
  }

  // The text a record is found by: what its row shows and the fields a
  // person would type that it does not show. Without one nothing filters.
  using SearchText = std::function<QString(const Record& record)>;
  void setSearchText(SearchText text) {
    searchText_ = std::move(text);
    folded_.clear();
    if (!filter_.isEmpty()) refill();
  }
  [[nodiscard]] const search::Query& filter() const { return filter_; }
  // Shows only the records `typed` finds; blank shows them all. Typing on
  // looks among the rows shown; any other change reads the list again.
  void setFilter(const QString& typed) {
    search::Query next(typed);
    if (next == filter_) {
      filter_ = std::move(next);
      return;
    }
    const bool typedOn = !filter_.isEmpty() && next.narrows(filter_);
    filter_ = std::move(next);
    if (!typedOn) {
      refill();
      return;
    }
    QList<Record> shown;
    for (const Record& record : Base::records()) {
      if (found(record)) shown.append(record);
    }
    if (shown.size() != Base::size()) Base::setRecords(std::move(shown));
  }

  // Reads the whole list again; for a filter that changed.
  void refill() {
    if (followsCompany_) {
      const std::optional<Company>& company = workspace_.currentCompany();
      companyId_ = company ? company->id() : QString();
    }
    QList<Record> shown;
    for (const Record& record : workspace_.template list<Record>()) {
      if (takes(record) && found(record)) shown.append(record);
    }
    Base::setRecords(std::move(shown));
  }

 private:
  // Above this many changes in one notice, one reset costs less than
  // moving rows one at a time (each finds its row by a scan).
  static constexpr qsizetype kRowByRowLimit = 64;

  void bind() {
    QObject::connect(&workspace_, &Workspace::changed, this, [this](const WorkspaceNotice& notice) { apply(notice); });
    refill();
  }

  [[nodiscard]] bool takes(const Record& record) const {
    if (followsCompany_) {
      if constexpr (std::is_same_v<Record, Company>) {
        return record.id() == companyId_;
      } else {
        return !companyId_.isEmpty() && record.companyId() == companyId_;
      }
    }
    return !belongs_ || belongs_(record);
  }

  // Whether the filter finds `record`; its folded text is made once and
  // kept until the record changes.
  [[nodiscard]] bool found(const Record& record) const {
    if (filter_.isEmpty() || !searchText_) return true;
    auto folded = folded_.constFind(record.id());
    if (folded == folded_.constEnd()) folded = folded_.insert(record.id(), search::fold(searchText_(record)));
    return filter_.matches(*folded);
  }

  void apply(const WorkspaceNotice& notice) {
    // A search text may hold the company's currency symbol.
    if (notice.companyChanged) folded_.clear();
    if (followsCompany_ && notice.companyChanged) {
      const std::optional<Company>& company = workspace_.currentCompany();
      if ((company ? company->id() : QString()) != companyId_) {
        refill();
        return;
      }
    }
    const WorkspaceChange* change = notice.template of<Record>();
    if (change == nullptr) return;
    if (change->reset || change->size() > kRowByRowLimit) {
      folded_.clear();
      refill();
      return;
    }
    for (const QString& id : change->removed) {
      folded_.remove(id);
      Base::remove(Base::rowOf(id));
    }
    for (const QString& id : change->replaced) {
      folded_.remove(id);
      show(id);
    }
    for (const QString& id : change->added)
      show(id);
  }

  // The row of `id` as the workspace holds it now: changed, added last, or
  // gone when the record no longer belongs.
  void show(const QString& id) {
    const std::optional<Record> record = workspace_.template find<Record>(id);
    const int row = Base::rowOf(id);
    if (!record || !takes(*record) || !found(*record)) {
      Base::remove(row);
    } else if (row >= 0) {
      Base::replace(row, *record);
    } else {
      Base::append(*record);
    }
  }

  const Workspace& workspace_;
  Belongs belongs_;
  bool followsCompany_ = false;
  QString companyId_;
  SearchText searchText_;
  search::Query filter_;
  mutable QHash<QString, QString> folded_;
};

}  // namespace venquil
