#pragma once
// A list of records as an item model, for the kit's CardListView and every
// other list that grows with the business. The screen says once how a
// record shows (a function from a record and a role to a value, the roles
// being ui::card_role's); the model keeps the records and tells the view
// what changed, so a list of thousands is painted, never built from widgets.
// Qt Core only: states may own one.
#include <QAbstractListModel>
#include <QList>
#include <functional>
#include <utility>

namespace venquil {

template <typename Record>
class RecordListModel : public QAbstractListModel {
 public:
  // What `record` shows for `role`; an invalid QVariant where it shows nothing.
  using Describe = std::function<QVariant(const Record& record, int role)>;

  explicit RecordListModel(Describe describe, QObject* parent = nullptr)
      : QAbstractListModel(parent), describe_(std::move(describe)) {}

  [[nodiscard]] const QList<Record>& records() const { return records_; }
  [[nodiscard]] const Record& at(int row) const { return records_.at(row); }
  [[nodiscard]] int size() const { return static_cast<int>(records_.size()); }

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
    return describe_(records_.at(index.row()), role);
  }

 private:
  Describe describe_;
  QList<Record> records_;
};

}  // namespace venquil
