#include "screens/ledger/journal_entries_screen_state.h"

#include <QHash>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "core/date_time.h"
#include "core/number_text.h"
#include "screens/kit/delete_flow.h"

namespace venquil {

JournalEntriesState::JournalEntriesState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), context_(context), store_(store) {
  connect(&store_.workspace(), &Workspace::changed, this, &JournalEntriesState::apply);
  reload();
}

QList<std::pair<QString, QString>> JournalEntriesState::menuItems() const {
  QList<std::pair<QString, QString>> items;
  if (isAdmin()) {
    items.append({QStringLiteral("Edit"), QString::fromLatin1(kEdit)});
    items.append({QStringLiteral("Delete"), QString::fromLatin1(kDelete)});
  }
  items.append({QStringLiteral("View Details"), QString::fromLatin1(kView)});
  return items;
}

QString JournalEntriesState::titleOf(const JournalEntry& entry) {
  return entry.description().isEmpty() ? QStringLiteral("Journal Entry") : entry.description();
}

QString JournalEntriesState::amountText(std::int64_t cents) const {
  if (cents <= 0) return {};
  const auto& company = store_.currentCompany();
  return moneyText(static_cast<double>(cents) / 100.0, company ? company->currencySymbol() : QStringLiteral("$"));
}

namespace {

std::int64_t instantOf(const DateTime& date) { return date.microsecondsSinceEpoch(); }

}  // namespace

void JournalEntriesState::sortNewestFirst(QList<JournalEntry>& entries) {
  // The instant of each entry once, rather than once per comparison: a
  // company may have a hundred thousand of them.
  // A local time's instant asks the time-zone rules, which costs far more
  // than the sort; entries crowd on a few thousand hours, so each hour is
  // asked once and the minutes within it are added.
  QHash<std::int64_t, std::int64_t> hourStarts;
  const auto instantOf = [&hourStarts](const DateTime& date) -> std::int64_t {
    if (date.isUtc()) return date.microsecondsSinceEpoch();
    const std::int64_t hour =
        ((static_cast<std::int64_t>(date.year()) * 100 + date.month()) * 100 + date.day()) * 100 + date.hour();
    auto found = hourStarts.constFind(hour);
    if (found == hourStarts.constEnd()) {
      const DateTime start = DateTime::local(date.year(), date.month(), date.day(), date.hour());
      found = hourStarts.insert(hour, start.microsecondsSinceEpoch());
    }
    return *found + (static_cast<std::int64_t>(date.minute()) * 60 + date.second()) * 1'000'000 + date.microsecond();
  };
  std::vector<std::pair<std::int64_t, qsizetype>> order;
  order.reserve(static_cast<std::size_t>(entries.size()));
  for (qsizetype i = 0; i < entries.size(); ++i)
    order.emplace_back(instantOf(entries.at(i).date()), i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<JournalEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [instant, i] : order)
    sorted.append(std::move(entries[i]));
  entries = std::move(sorted);
}

void JournalEntriesState::reload() {
  const auto& company = store_.currentCompany();
  companyId_ = company ? company->id() : QString();
  QList<JournalEntry> entries = store_.getJournalEntriesForCompany(companyId_);
  sortNewestFirst(entries);
  folded_.clear();
  if (filter_.isEmpty()) {
    all_.clear();
    entries_ = std::move(entries);
  } else {
    all_ = std::move(entries);
    entries_.clear();
    for (const JournalEntry& entry : std::as_const(all_)) {
      if (found(entry)) entries_.append(entry);
    }
  }
  Q_EMIT entriesChanged();
}

void JournalEntriesState::setFilter(const QString& typed) {
  search::Query next(typed);
  if (next == filter_) {
    filter_ = std::move(next);
    return;
  }
  const bool wasFiltered = !filter_.isEmpty();
  const bool typedOn = wasFiltered && next.narrows(filter_);
  filter_ = std::move(next);
  if (!wasFiltered) all_ = std::move(entries_);
  if (filter_.isEmpty()) {
    entries_ = std::move(all_);
    all_.clear();
  } else {
    const QList<JournalEntry>& among = typedOn ? entries_ : all_;
    QList<JournalEntry> shown;
    for (const JournalEntry& entry : among) {
      if (found(entry)) shown.append(entry);
    }
    entries_ = std::move(shown);
  }
  Q_EMIT entriesChanged();
}

QString JournalEntriesState::searchTextOf(const JournalEntry& entry) const {
  QStringList texts{titleOf(entry), entry.reference().value_or(QString()), screenDate(entry.date())};
  for (const JournalLine& line : entry.lines()) {
    texts.append(line.accountName());
    texts.append(amountText(line.debitCents()));
    texts.append(amountText(line.creditCents()));
  }
  return texts.join(QLatin1Char('\n'));
}

bool JournalEntriesState::found(const JournalEntry& entry) const {
  if (filter_.isEmpty()) return true;
  auto folded = folded_.constFind(entry.id());
  if (folded == folded_.constEnd()) folded = folded_.insert(entry.id(), search::fold(searchTextOf(entry)));
  return filter_.matches(*folded);
}

bool JournalEntriesState::isLoading() const { return store_.workspace().isCurrentCompanyLoading(); }

void JournalEntriesState::apply(const WorkspaceNotice& notice) {
  // Above this many changes one reading costs less than moving entries one
  // by one (each finds its row by a scan).
  constexpr qsizetype kRowByRowLimit = 64;
  const auto& company = store_.currentCompany();
  if (notice.companyChanged && (company ? company->id() : QString()) != companyId_) {
    reload();
    return;
  }
  // The amounts in the search texts show in the company's symbol.
  if (notice.companyChanged) folded_.clear();
  const WorkspaceChange* change = notice.of<JournalEntry>();
  if (change == nullptr) {
    // Amounts show in the company's symbol; the loading line gives way to
    // the empty text once a restored company's records are all read.
    if (notice.companyChanged || notice.loadingChanged) Q_EMIT entriesChanged();
    return;
  }
  if (change->reset || change->size() > kRowByRowLimit) {
    reload();
    return;
  }
  const auto forget = [this](const QString& id) {
    folded_.remove(id);
    if (filter_.isEmpty()) return;
    for (qsizetype i = 0; i < all_.size(); ++i) {
      if (all_[i].id() == id) {
        all_.removeAt(i);
        return;
      }
    }
  };
  for (const QString& id : change->removed) {
    forget(id);
    removeRow(rowOf(id));
  }
  // A changed entry may move: its date decides its place.
  for (const QStringList* ids : {&change->replaced, &change->added}) {
    for (const QString& id : *ids) {
      forget(id);
      removeRow(rowOf(id));
      const std::optional<JournalEntry> entry = store_.workspace().find<JournalEntry>(id);
      if (!entry || entry->companyId() != companyId_) continue;
      if (!filter_.isEmpty()) {
        const std::int64_t instant = instantOf(entry->date());
        const auto at = std::partition_point(all_.cbegin(), all_.cend(), [instant](const JournalEntry& held) {
          return instantOf(held.date()) >= instant;
        });
        all_.insert(at - all_.cbegin(), *entry);
      }
      if (found(*entry)) insertSorted(*entry);
    }
  }
}

int JournalEntriesState::rowOf(const QString& id) const {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id() == id) return static_cast<int>(i);
  }
  return -1;
}

void JournalEntriesState::removeRow(int row) {
  if (row < 0 || row >= entries_.size()) return;
  Q_EMIT entryRemoving(row);
  entries_.removeAt(row);
  Q_EMIT entryRemoved(row);
}

void JournalEntriesState::insertSorted(const JournalEntry& entry) {
  const std::int64_t instant = instantOf(entry.date());
  // Newest first: the first row older than the entry.
  const auto at = std::partition_point(entries_.cbegin(), entries_.cend(), [instant](const JournalEntry& held) {
    return instantOf(held.date()) >= instant;
  });
  const int row = static_cast<int>(at - entries_.cbegin());
  Q_EMIT entryInserting(row);
  entries_.insert(row, entry);
  Q_EMIT entryInserted(row);
}

QCoro::Task<> JournalEntriesState::_openReports() {
  const Route reports = routes::Reports{};
  auto shown = context().push(reports);
  co_await std::move(shown);
}

QCoro::Task<> JournalEntriesState::_newEntry() {
  if (!isAdmin()) co_return;
  const Route editor = routes::JournalEntryEditor{};
  auto shown = context_.push(editor);
  co_await std::move(shown);
}

QCoro::Task<> JournalEntriesState::_menuChosen(JournalEntry entry, QString value) {
  if (value == QLatin1String(kView)) {
    auto viewing = openEditor(std::move(entry), true);
    co_await std::move(viewing);
  } else if (value == QLatin1String(kEdit) && isAdmin()) {
    auto editing = openEditor(std::move(entry), false);
    co_await std::move(editing);
  } else if (value == QLatin1String(kDelete)) {
    auto removing = remove(std::move(entry));
    co_await std::move(removing);
  }
}

QCoro::Task<> JournalEntriesState::openEditor(JournalEntry entry, bool readOnly) {
  const Route editor = routes::JournalEntryEditor{.entry = std::move(entry), .readOnly = readOnly};
  auto shown = context_.push(editor);
  co_await std::move(shown);
}

QCoro::Task<> JournalEntriesState::remove(JournalEntry entry) {
  if (!isAdmin()) co_return;
  MockDbService* store = &store_;
  const QString id = entry.id();
  Deletion deletion{
      .question = deleteQuestion(QStringLiteral("Delete Entry?"),
                                 QStringLiteral("Are you sure you want to delete this journal entry? This will reverse "
                                                "its effect on account balances.")),
      .erase = [store, id] { return store->deleteJournalEntry(id); },
      .failurePrefix = QStringLiteral("Error deleting entry: "),
      .deleted = ui::Notice{.message = QStringLiteral("Journal Entry deleted.")},
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

}  // namespace venquil
