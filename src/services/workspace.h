#pragma once
// The records held in memory and who is working, in one place that tells
// whoever listens what changed. Every list a page shows is bound to it:
// a page applies each notice row by row instead of copying a list at
// hand-picked moments, so it follows loads that end late, changes made by
// other pages and, later, by other programs.
//
// Notices leave from the event loop, one per turn, with every change of the
// turn folded together (an add then a remove of one id is nothing; a remove
// then an add is a replacement). Nothing is announced inside the call that
// made the change, so a caller may change several things and be seen to
// have changed them at once, and a listener never runs in the middle of a
// store operation.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "services/workspace_lists.h"

namespace venquil {

// What happened to one kind of record in one turn.
struct WorkspaceChange {
  std::size_t kind = 0;  // RecordKind<T>::index
  // The whole list was replaced (a load, a restore, a sign-out): a listener
  // reads it again; the id lists are then empty.
  bool reset = false;
  QStringList added;     // in the order they were added
  QStringList replaced;  // changed where they stand
  QStringList removed;
  // The companies whose records these are (all of them, for a reset).
  QSet<QString> companyIds;

  template <typename T>
  [[nodiscard]] bool is() const {
    return kind == RecordKind<T>::index;
  }
  [[nodiscard]] qsizetype size() const { return added.size() + replaced.size() + removed.size(); }
};

struct WorkspaceNotice {
  QList<WorkspaceChange> changes;  // at most one per kind, in table order
  bool companyChanged = false;     // the current company is another, or none, or was edited
  bool staffChanged = false;       // the current member is another, or none, or was edited
  bool loadingChanged = false;     // a company's records began or ended arriving

  template <typename T>
  [[nodiscard]] const WorkspaceChange* of() const {
    for (const WorkspaceChange& change : changes) {
      if (change.is<T>()) return &change;
    }
    return nullptr;
  }
};

class Workspace : public QObject {
  Q_OBJECT
 public:
  explicit Workspace(QObject* parent = nullptr);
  ~Workspace() override;

  // ---- reading ----
  [[nodiscard]] const WorkspaceLists& lists() const { return lists_; }
  template <typename T>
  [[nodiscard]] const QList<T>& list() const {
    return lists_.of<T>();
  }
  template <typename T>
  [[nodiscard]] qsizetype indexOf(const QString& id) const {
    const QList<T>& all = lists_.of<T>();
    for (qsizetype i = 0; i < all.size(); ++i) {
      if (all[i].id() == id) return i;
    }
    return -1;
  }
  template <typename T>
  [[nodiscard]] std::optional<T> find(const QString& id) const {
    const qsizetype i = indexOf<T>(id);
    if (i < 0) return std::nullopt;
    return lists_.of<T>().at(i);
  }

  [[nodiscard]] const std::optional<Company>& currentCompany() const { return currentCompany_; }
  [[nodiscard]] const std::optional<Staff>& currentStaff() const { return currentStaff_; }
  // The company whose records are on their way after its session was
  // restored; empty when none is. Pages show a quiet loading state for it
  // instead of their empty message.
  [[nodiscard]] const QString& loadingCompanyId() const { return loadingCompanyId_; }
  [[nodiscard]] bool isLoading(const QString& companyId) const {
    return !companyId.isEmpty() && companyId == loadingCompanyId_;
  }
  [[nodiscard]] bool isCurrentCompanyLoading() const { return currentCompany_ && isLoading(currentCompany_->id()); }

  // ---- changing ----
  template <typename T>
  void append(const T& record) {
    lists_.of<T>().append(record);
    note(RecordKind<T>::index, record.id(), Op::added, companyOf(record));
  }
  // A record with the same id is replaced where it stands; a new one goes last.
  template <typename T>
  void put(const T& record) {
    const qsizetype i = indexOf<T>(record.id());
    if (i < 0) {
      append(record);
      return;
    }
    lists_.of<T>()[i] = record;
    note(RecordKind<T>::index, record.id(), Op::replaced, companyOf(record));
  }
  // Every record with the id goes.
  template <typename T>
  void remove(const QString& id) {
    removeIf<T>([&id](const T& record) { return record.id() == id; });
  }
  template <typename T, typename Predicate>
  void removeIf(Predicate&& matches) {
    QList<T>& all = lists_.of<T>();
    for (const T& record : all) {
      if (matches(record)) note(RecordKind<T>::index, record.id(), Op::removed, companyOf(record));
    }
    all.removeIf(matches);
  }
  // The whole list, as after a load.
  template <typename T>
  void assign(QList<T> records) {
    lists_.of<T>() = std::move(records);
    noteReset(RecordKind<T>::index);
  }
  void assignAll(WorkspaceLists lists);
  void clear();
  // Announces nothing: no page shows a counter.
  void setInvoiceCounter(const QString& companyId, std::int64_t value) { lists_.invoiceCounters()[companyId] = value; }

  // A company or member equal to the current one announces nothing.
  void setCurrentCompany(std::optional<Company> company);
  void setCurrentStaff(std::optional<Staff> staff);
  void setLoadingCompanyId(QString companyId);

  // Sends what is waiting now instead of at the next turn; for tests and
  // for a caller about to hand the lists to another thread.
  void flush();

 Q_SIGNALS:
  void changed(const venquil::WorkspaceNotice& notice);

 private:
  enum class Op : quint8 { added, replaced, removed };
  struct Pending {
    bool reset = false;
    QHash<QString, Op> ops;
    QStringList order;  // ids in the order first seen this turn
    QSet<QString> companyIds;
  };

  template <typename T>
  static QString companyOf(const T& record) {
    if constexpr (std::is_same_v<T, Company>) {
      return record.id();
    } else {
      return record.companyId();
    }
  }
  void note(std::size_t kind, const QString& id, Op op, const QString& companyId);
  void noteReset(std::size_t kind);
  void schedule();

  WorkspaceLists lists_;
  std::optional<Company> currentCompany_;
  std::optional<Staff> currentStaff_;
  QString loadingCompanyId_;

  std::array<Pending, kRecordKindCount> pending_;
  bool companyChanged_ = false;
  bool staffChanged_ = false;
  bool loadingChanged_ = false;
  bool scheduled_ = false;
};

}  // namespace venquil
