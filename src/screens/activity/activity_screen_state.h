#pragma once
// What the activity page knows and does: the current company's trail read a
// page at a time, newest first, narrowed by member, kind and period, and a
// line opening the record it tells of while that record is still there.
// The lines are read on demand and never kept by the store.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QStringList>

#include "models/activity_line.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"

namespace venquil {

class ActivityState : public ScreenState {
  Q_OBJECT
 public:
  // Lines asked for at a time: a screenful and more, so scrolling rarely waits.
  static constexpr int kPageSize = 100;

  enum class Period { any, today, lastSevenDays, lastThirtyDays, thisYear };

  // `context` and `store` must outlive this state. Nothing is read until
  // _reload.
  ActivityState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // Owners and administrators only; the page shows nothing else to others.
  [[nodiscard]] bool mayLook() const { return store_.isAdmin(); }

  [[nodiscard]] const QList<ActivityLine>& lines() const { return lines_; }
  [[nodiscard]] bool hasMore() const { return hasMore_; }
  [[nodiscard]] bool isLoading() const { return loading_; }

  // The choices of each filter, "Everyone", "All records" and "Any time"
  // first; the members are the company's staff now, by name.
  [[nodiscard]] QStringList memberChoices() const;
  [[nodiscard]] static QStringList kindChoices();
  [[nodiscard]] static QStringList periodChoices();
  // Each takes the index of its choices and reads the first page again.
  void setMember(int choice);
  void setKind(int choice);
  void setPeriod(int choice);
  [[nodiscard]] int member() const { return member_; }
  [[nodiscard]] int kind() const { return kind_; }
  [[nodiscard]] int period() const { return period_; }

  // The filter the choices make, `today` being the local day the bounds
  // are counted from (in UTC texts, as the lines' times are).
  [[nodiscard]] FirestoreService::ActivityFilter filter(QDate today) const;

  // The first page for the current filter; a failure is a red notice.
  QCoro::Task<> _reload();
  // The next page after the last line shown, when there is one.
  QCoro::Task<> _loadMore();
  // The record the line tells of, in its own page, when it is still there;
  // otherwise a notice saying that it is not.
  QCoro::Task<> _open(ActivityLine line);
  // Whether _open finds something to show for the line.
  [[nodiscard]] bool canOpen(const ActivityLine& line) const;

  // "Ann Lee · 18 Dec 2026 09:30" in local time, or "Nobody logged in · …".
  [[nodiscard]] static QString byline(const ActivityLine& line);

 Q_SIGNALS:
  // The lines were read anew (reset) or more were added at the end.
  void linesReset();
  void linesAdded(int first, int count);
  void loadingChanged();

 private:
  QCoro::Task<> read(bool more);

  MockDbService& store_;
  QList<ActivityLine> lines_;
  QList<Staff> members_;
  int member_ = 0;
  int kind_ = 0;
  int period_ = 0;
  bool hasMore_ = false;
  bool loading_ = false;
  // Each read tells whether a newer one has started since.
  int generation_ = 0;
};

}  // namespace venquil
