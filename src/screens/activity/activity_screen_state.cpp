/*
 * Holds the activity page's filter choices and the lines read so far, and fetches them a page at a
 * time. Each setter stores a choice and launches _reload; _loadMore continues after the last line
 * held. Both go through read(), which numbers its requests so that an answer overtaken by a newer
 * one is dropped, and which reports through linesReset, linesAdded and loadingChanged. _open
 * checks that a line's record still exists before pushing the page that shows it.
 */
#include "screens/activity/activity_screen_state.h"

#include <QPointer>

#include "core/date_time.h"
#include "models/activity_summary.h"
#include "models/record_kinds.h"

namespace venquil {
namespace {

// The kinds a line may name, in the order the filter offers them.
const QStringList& kinds() {
  // The order matters beyond display: kind_ is a position in this list plus one, and both
  // kindChoices and filter() count on it.
  static const QStringList all{
      RecordKind<Invoice>::collection.toString(), RecordKind<Payment>::collection.toString(),
      RecordKind<Client>::collection.toString(),  RecordKind<CatalogItem>::collection.toString(),
      RecordKind<Account>::collection.toString(), RecordKind<JournalEntry>::collection.toString(),
      RecordKind<Staff>::collection.toString(),   RecordKind<Company>::collection.toString()};
  return all;
}

template <typename T>
std::optional<T> findById(const QList<T>& list, const QString& id) {
  for (const T& r : list) {
    if (r.id() == id) return r;
  }
  return std::nullopt;
}

// The local midnight that starts the day, as UTC text. At two hours ahead of UTC, 5 March gives
// 22:00 on 4 March.
QString utcTextOfLocalDay(QDate day) { return DateTime::local(day.year(), day.month(), day.day()).toUtc().toIso8601(); }

}  // namespace

ActivityState::ActivityState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), store_(store) {
  const std::optional<Company>& company = store_.currentCompany();
  if (company) members_ = store_.getStaffForCompany(company->id());
  // Sorted once here and then left alone, because member_ is a position in this list. The stable
  // sort keeps members of the same name in the store's order.
  std::stable_sort(members_.begin(), members_.end(),
                   [](const Staff& a, const Staff& b) { return a.name().localeAwareCompare(b.name()) < 0; });
}

QStringList ActivityState::memberChoices() const {
  // "Everyone" takes position 0, so the member at index i in members_ is choice i + 1; filter()
  // subtracts the one again.
  QStringList choices{QStringLiteral("Everyone")};
  for (const Staff& member : members_)
    choices.append(member.name());
  return choices;
}

QStringList ActivityState::kindChoices() {
  QStringList choices{QStringLiteral("All records")};
  for (const QString& kind : kinds())
    choices.append(activity::kindLabel(kind));
  return choices;
}

QStringList ActivityState::periodChoices() {
  return {QStringLiteral("Any time"), QStringLiteral("Today"), QStringLiteral("Last 7 days"),
          QStringLiteral("Last 30 days"), QStringLiteral("This year")};
}

void ActivityState::setMember(int choice) {
  // A choice equal to members_.size() is valid, since "Everyone" shifts the members up by one. An
  // unchanged choice returns early and costs no read.
  if (choice == member_ || choice < 0 || choice > members_.size()) return;
  member_ = choice;
  launch(&ActivityState::_reload);
}

void ActivityState::setKind(int choice) {
  if (choice == kind_ || choice < 0 || choice > kinds().size()) return;
  kind_ = choice;
  launch(&ActivityState::_reload);
}

void ActivityState::setPeriod(int choice) {
  // Here the bound is exclusive, unlike in the other two setters, because periodChoices already
  // counts "Any time".
  if (choice == period_ || choice < 0 || choice >= periodChoices().size()) return;
  period_ = choice;
  launch(&ActivityState::_reload);
}

FirestoreService::ActivityFilter ActivityState::filter(QDate today) const {
  FirestoreService::ActivityFilter f;
  if (member_ > 0) f.staffId = members_[member_ - 1].id();
  if (kind_ > 0) f.kind = kinds()[kind_ - 1];
  // The cast takes the drop-down's position as the enumerator's value, so Period and periodChoices
  // must keep the same order.
  switch (static_cast<Period>(period_)) {
    case Period::any:
      break;
    case Period::today:
      f.from = utcTextOfLocalDay(today);
      break;
    case Period::lastSevenDays:
      // Today counts as one of the seven days: on 10 March the filter starts at 4 March. The
      // thirty-day case goes back 29 for the same reason.
      f.from = utcTextOfLocalDay(today.addDays(-6));
      break;
    case Period::lastThirtyDays:
      f.from = utcTextOfLocalDay(today.addDays(-29));
      break;
    case Period::thisYear:
      f.from = utcTextOfLocalDay(QDate(today.year(), 1, 1));
      break;
  }
  return f;
}

QCoro::Task<> ActivityState::_reload() {
  auto reading = read(false);
  co_await std::move(reading);
}

QCoro::Task<> ActivityState::_loadMore() {
  // The scroll bar can ask many times over, so a request during a read, or after the last page,
  // ends here. The check for empty lines also keeps read(true) from calling last() on an empty
  // list.
  if (!hasMore_ || loading_ || lines_.isEmpty()) co_return;
  auto reading = read(true);
  co_await std::move(reading);
}

// Reads one page, either a fresh first one or the one after the last line held. Without permission
// or a current company it returns before changing any state or emitting a signal.
QCoro::Task<> ActivityState::read(bool more) {
  const std::optional<Company>& company = store_.currentCompany();
  if (!mayLook() || !company) co_return;
  QPointer<ActivityState> self(this);
  // Each read takes the next number. If the filter changes while read 4 is waiting, read 5 starts
  // at once, and read 4 finds on waking that the number has moved on.
  const int generation = ++generation_;
  const std::optional<ActivityLine> after = more ? std::optional(lines_.last()) : std::nullopt;
  const DateTime now = DateTime::now();
  const FirestoreService::ActivityFilter wanted = filter(QDate(now.year(), now.month(), now.day()));
  loading_ = true;
  Q_EMIT loadingChanged();
  // One more than a page tells whether another page follows.
  auto reading = store_.activityPage(company->id(), wanted, after, kPageSize + 1);
  auto attempted = attempt(std::move(reading), QStringLiteral("The activity could not be read: "));
  std::optional<QList<ActivityLine>> page = co_await std::move(attempted);
  // A newer read (another filter) owns the list now.
  if (!self || generation != generation_) co_return;
  loading_ = false;
  // A failed read gives no page: the old lines and hasMore_ stay as they were, so a later scroll
  // can ask for the same page again.
  if (page) {
    // The extra line only proves that more follow. It is cut off here and comes back as the first
    // line of the next page, since reading resumes after the last line kept.
    hasMore_ = page->size() > kPageSize;
    if (hasMore_) page->resize(kPageSize);
    if (more) {
      const int first = static_cast<int>(lines_.size());
      lines_.append(*page);
      Q_EMIT linesAdded(first, static_cast<int>(page->size()));
    } else {
      lines_ = std::move(*page);
      Q_EMIT linesReset();
    }
  }
  // Comes after the lines have changed, and after a failure too, so listeners see the final state.
  // A listener to linesReset may already have launched the next read, so they should ask
  // isLoading() and not assume it is over.
  Q_EMIT loadingChanged();
}

// Tells whether _open can find what it needs in the store's current lists. Kinds without a branch
// here, accounts among them, give false.
bool ActivityState::canOpen(const ActivityLine& line) const {
  const QString& id = line.recordId();
  const QString& kind = line.kind();
  if (kind == RecordKind<Invoice>::collection) return findById(store_.allInvoices(), id).has_value();
  if (kind == RecordKind<Client>::collection) return findById(store_.allClients(), id).has_value();
  if (kind == RecordKind<CatalogItem>::collection) return findById(store_.allCatalogItems(), id).has_value();
  if (kind == RecordKind<JournalEntry>::collection) return findById(store_.allJournalEntries(), id).has_value();
  if (kind == RecordKind<Staff>::collection) return findById(store_.allStaff(), id).has_value();
  if (kind == RecordKind<Company>::collection) return findById(store_.allCompanies(), id).has_value();
  // A payment is opened through its invoice, so both records must still exist.
  if (kind == RecordKind<Payment>::collection) {
    const std::optional<Payment> payment = findById(store_.allPayments(), id);
    return payment && findById(store_.allInvoices(), payment->invoiceId());
  }
  return false;
}

// The line is taken by value: a coroutine keeps its parameters in its own frame, whereas a
// reference into the caller's list could dangle after a suspension.
QCoro::Task<> ActivityState::_open(ActivityLine line) {
  QPointer<ActivityState> self(this);
  if (!canOpen(line)) {
    // The chart's accounts (and backups) have no page of their own to open.
    const bool account =
        line.kind() == RecordKind<Account>::collection && findById(store_.allAccounts(), line.recordId()).has_value();
    context().showNotice(account ? QStringLiteral("Accounts are changed in the chart of accounts.")
                                 : QStringLiteral("That record is no longer there."));
    co_return;
  }
  const QString& id = line.recordId();
  const QString& kind = line.kind();
  // The starting value serves the company kind, the only one canOpen accepts that has no branch
  // below.
  Route route = routes::CompanySettings{};
  if (kind == RecordKind<Invoice>::collection) {
    route = routes::InvoiceEditor{findById(store_.allInvoices(), id)};
  } else if (kind == RecordKind<Payment>::collection) {
    // The payment is dereferenced without a test because canOpen has just found it, and nothing
    // suspends between that check and this lookup.
    route = routes::InvoiceEditor{findById(store_.allInvoices(), findById(store_.allPayments(), id)->invoiceId())};
  } else if (kind == RecordKind<Client>::collection) {
    route = routes::ClientEditor{findById(store_.allClients(), id)};
  } else if (kind == RecordKind<CatalogItem>::collection) {
    route = routes::CatalogItemEditor{findById(store_.allCatalogItems(), id)};
  } else if (kind == RecordKind<JournalEntry>::collection) {
    route = routes::JournalEntryEditor{findById(store_.allJournalEntries(), id)};
  } else if (kind == RecordKind<Staff>::collection) {
    // Staff lines lead to the management page as a whole; the route is given no particular member.
    route = routes::StaffManagement{};
  }
  auto shown = context().push(route);
  co_await std::move(shown);
}

QString ActivityState::byline(const ActivityLine& line) {
  const QString who = line.staffName().isEmpty() ? QStringLiteral("Nobody logged in") : line.staffName();
  // A time that cannot be parsed is left out, and the line shows the name alone.
  const std::optional<DateTime> when = DateTime::parse(line.when());
  if (!when) return who;
  const DateTime local = when->toLocal();
  // Hour and minute are padded to two digits, so five past nine reads 09:05.
  const QString time = QStringLiteral("%1 %2:%3")
                           .arg(documentDate(local.toIso8601()))
                           .arg(local.hour(), 2, 10, QChar(u'0'))
                           .arg(local.minute(), 2, 10, QChar(u'0'));
  return who + QStringLiteral(" \u00b7 ") + time;
}

}  // namespace venquil
