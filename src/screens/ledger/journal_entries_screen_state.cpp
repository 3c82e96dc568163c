/*
 * Keeps a company's journal entries sorted newest first, filters them by typed text and follows
 * the workspace's notices. Three lists work together: all_ has the entries, texts_ the search text
 * at the same place, and shown_ the ascending places a filter finds. A change to all_ must
 * therefore carry the other two along before the second signal of its pair goes out. Search texts
 * come from a worker or, if a filter needs one sooner, from found(); listRound_ tells whether a
 * worker's result still fits the list.
 */
#include "screens/ledger/journal_entries_screen_state.h"

#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <vector>

#include "core/date_time.h"
#include "core/future_on.h"
#include "core/number_text.h"
#include "screens/kit/delete_flow.h"

namespace venquil {

JournalEntriesState::JournalEntriesState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), context_(context), store_(store) {
  connect(&store_.workspace(), &Workspace::changed, this, &JournalEntriesState::apply);
  reload();
}

// Staff who are not admins get View Details alone. Hiding the other items is not the only check:
// _menuChosen and remove ask again.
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

QString JournalEntriesState::amountText(std::int64_t cents) const { return amountText(cents, symbol()); }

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
  // The key packs the local hour into one number: 5 March 2024, 14 h gives 2024030514. For
  // 14:30:05 the stored start of that hour gains (30 * 60 + 5) * 1,000,000 = 1,805,000,000
  // microseconds. UTC dates need no zone rules and skip the table.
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
  // Pairs of instant and old place are sorted in the entries' stead, so each entry is moved just
  // once, at the end.
  std::vector<std::pair<std::int64_t, qsizetype>> order;
  order.reserve(static_cast<std::size_t>(entries.size()));
  for (qsizetype i = 0; i < entries.size(); ++i)
    order.emplace_back(instantOf(entries.at(i).date()), i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<JournalEntry> sorted;
  sorted.reserve(entries.size());
  // Each old place occurs once in the order, so no entry is moved from twice.
  for (const auto& [instant, i] : order)
    sorted.append(std::move(entries[i]));
  entries = std::move(sorted);
}

// Without a filter shown_ is empty and rows are places, which spares a list of places as long as
// all_.
qsizetype JournalEntriesState::Shown::size() const {
  return state_->filter_.isEmpty() ? state_->all_.size() : static_cast<qsizetype>(state_->shown_.size());
}

// With shown_ holding 2, 5 and 9, row 1 is the entry at place 5 of all_. The row must be below
// size().
const JournalEntry& JournalEntriesState::Shown::at(qsizetype row) const {
  if (state_->filter_.isEmpty()) return state_->all_.at(row);
  return state_->all_.at(state_->shown_.at(static_cast<std::size_t>(row)));
}

QString JournalEntriesState::symbol() const {
  const auto& company = store_.currentCompany();
  return company ? company->currencySymbol() : QStringLiteral("$");
}

void JournalEntriesState::reload() {
  const auto& company = store_.currentCompany();
  companyId_ = company ? company->id() : QString();
  all_ = store_.getJournalEntriesForCompany(companyId_);
  sortNewestFirst(all_);
  // Null texts, one for each entry. This must come before the filter loop, because found() reads
  // and fills texts_ by place.
  texts_ = QList<QString>(all_.size());
  ++listRound_;
  shown_.clear();
  if (!filter_.isEmpty()) {
    for (qsizetype place = 0; place < all_.size(); ++place) {
      if (found(place)) shown_.push_back(place);
    }
  }
  index();
  Q_EMIT entriesChanged();
}

void JournalEntriesState::index() {
  // Only one worker runs at a time. It started with an older round number, so its end finds the
  // mismatch and calls index() again.
  if (indexing_) return;  // the one on its way starts again when done
  if (all_.isEmpty()) return;
  indexing_ = true;
  const int round = listRound_;
  // Shared, not copied: a change meanwhile copies the list on this thread.
  const QList<JournalEntry> entries = all_;
  // Read here and handed over by value, so the worker touches no member of this object.
  const QString currency = symbol();
  QFuture<QList<QString>> folding = QtConcurrent::run([entries, currency] {
    QList<QString> texts;
    texts.reserve(entries.size());
    for (const JournalEntry& entry : entries)
      texts.append(search::fold(searchTextOf(entry, currency)));
    return texts;
  });
  whenDone(folding, this, [this, round](const QList<QString>& texts) {
    indexing_ = false;
    // The same round means that all_ has neither changed nor moved, so the texts fit place by
    // place. If the worker began at round 3 and two changes followed, 3 is not 5 and its texts are
    // dropped.
    if (round == listRound_) {
      texts_ = texts;
    } else {
      index();
    }
  });
}

void JournalEntriesState::setFilter(const QString& typed) {
  search::Query next(typed);
  // An equal query finds the same entries, so no signal goes out and the list is not reset.
  if (next == filter_) {
    filter_ = std::move(next);
    return;
  }
  // Worked out before filter_ is replaced. If the new query narrows the old one, only the places
  // in shown_ need a look: with 2, 5 and 9 shown, three tests do instead of one for each entry.
  // With no filter before, shown_ is empty and cannot serve as the base.
  const bool typedOn = !filter_.isEmpty() && next.narrows(filter_);
  filter_ = std::move(next);
  if (filter_.isEmpty()) {
    shown_ = {};
  } else {
    // Filled apart from shown_, which the first loop is still reading. Both loops run in ascending
    // order, which the binary searches in removeAt and insertSorted rely on.
    std::vector<qsizetype> shown;
    if (typedOn) {
      for (qsizetype place : shown_) {
        if (found(place)) shown.push_back(place);
      }
    } else {
      for (qsizetype place = 0; place < all_.size(); ++place) {
        if (found(place)) shown.push_back(place);
      }
    }
    shown_ = std::move(shown);
  }
  Q_EMIT entriesChanged();
}

// 1250 cents become 12.5 before formatting. The unused side of a line is zero and so gives an
// empty text, both on screen and in the search.
QString JournalEntriesState::amountText(std::int64_t cents, const QString& symbol) {
  if (cents <= 0) return {};
  return moneyText(static_cast<double>(cents) / 100.0, symbol);
}

// Uses the same title, date and amount texts as the screen, so a filter looks through what the
// user sees. It works from its arguments alone, which lets the worker call it.
QString JournalEntriesState::searchTextOf(const JournalEntry& entry, const QString& symbol) {
  QStringList texts{titleOf(entry), entry.reference().value_or(QString()), screenDate(entry.date())};
  for (const JournalLine& line : entry.lines()) {
    texts.append(line.accountName());
    texts.append(amountText(line.debitCents(), symbol));
    texts.append(amountText(line.creditCents(), symbol));
  }
  return texts.join(QLatin1Char('\n'));
}

bool JournalEntriesState::found(qsizetype place) const {
  if (filter_.isEmpty()) return true;
  // Fills the text in on first need and keeps it, though the method is const. The worker writes to
  // its own list, so it does not meet this one.
  QString& text = texts_[place];
  if (text.isNull()) text = search::fold(searchTextOf(all_.at(place), symbol()));
  return filter_.matches(text);
}

bool JournalEntriesState::isLoading() const { return store_.workspace().isCurrentCompanyLoading(); }

void JournalEntriesState::apply(const WorkspaceNotice& notice) {
  // Above this many changes one reading costs less than moving entries one
  // by one (each finds its place by a scan).
  constexpr qsizetype kRowByRowLimit = 64;
  const auto& company = store_.currentCompany();
  // A notice about the company may also mean that its record changed while the id stayed; only
  // another id calls for a new list.
  if (notice.companyChanged && (company ? company->id() : QString()) != companyId_) {
    reload();
    return;
  }
  if (notice.companyChanged) {
    // The amounts in the search texts show in the company's symbol.
    texts_ = QList<QString>(all_.size());
    ++listRound_;
    index();
  }
  const WorkspaceChange* change = notice.of<JournalEntry>();
  if (change == nullptr) {
    // Amounts show in the company's symbol; the loading line gives way to
    // the empty text once a restored company's records are all read.
    if (notice.companyChanged || notice.loadingChanged) Q_EMIT entriesChanged();
    return;
  }
  // 64 changes are still done one by one; 65 lead to a reload.
  if (change->reset || change->size() > kRowByRowLimit) {
    reload();
    return;
  }
  // An id that is not in the list gives place -1, which removeAt ignores.
  for (const QString& id : change->removed)
    removeAt(placeOf(id));
  // A changed entry may move: its date decides its place.
  for (const QStringList* ids : {&change->replaced, &change->added}) {
    for (const QString& id : *ids) {
      // Taking the entry out first keeps an id from appearing twice, also when an added one is
      // already held. An entry that is gone from the workspace, or now belongs to another company,
      // is not put back.
      removeAt(placeOf(id));
      const std::optional<JournalEntry> entry = store_.workspace().find<JournalEntry>(id);
      if (entry && entry->companyId() == companyId_) insertSorted(*entry);
    }
  }
}

// The list is ordered by date, not by id, so this has to scan; -1 means not found.
qsizetype JournalEntriesState::placeOf(const QString& id) const {
  for (qsizetype place = 0; place < all_.size(); ++place) {
    if (all_[place].id() == id) return place;
  }
  return -1;
}

// With 2, 5 and 9 shown, removing place 5 takes away row 1 and leaves 2 and 8. Removing place 4,
// which is not shown, emits nothing but still turns the places into 2, 4 and 8.
void JournalEntriesState::removeAt(qsizetype place) {
  if (place < 0 || place >= all_.size()) return;
  ++listRound_;
  int row = -1;
  auto shownAt = shown_.end();
  if (filter_.isEmpty()) {
    row = static_cast<int>(place);
  } else {
    shownAt = std::lower_bound(shown_.begin(), shown_.end(), place);
    if (shownAt != shown_.end() && *shownAt == place) row = static_cast<int>(shownAt - shown_.begin());
  }
  // A slot of this signal must not change the list: place and the iterator shownAt are used again
  // right after it.
  if (row >= 0) Q_EMIT entryRemoving(row);
  all_.removeAt(place);
  texts_.removeAt(place);
  if (!filter_.isEmpty()) {
    // erase returns the position after the removed one, where the places to lower by one begin.
    if (row >= 0) shownAt = shown_.erase(shownAt);
    for (auto later = shownAt; later != shown_.end(); ++later)
      --*later;
  }
  if (row >= 0) Q_EMIT entryRemoved(row);
}

// The search halves the list, so all_ must already be newest first. Among instants 90, 70, 70 and
// 50 a new 70 goes to place 3, behind its equals.
void JournalEntriesState::insertSorted(const JournalEntry& entry) {
  const std::int64_t instant = instantOf(entry.date());
  // Newest first: the first entry older than this one.
  const auto at = std::partition_point(
      all_.cbegin(), all_.cend(), [instant](const JournalEntry& held) { return instantOf(held.date()) >= instant; });
  const qsizetype place = at - all_.cbegin();
  ++listRound_;
  // Made at once, for the filter test below and so that texts_ stays complete without another run
  // of the worker.
  QString text = search::fold(searchTextOf(entry, symbol()));
  int row = -1;
  auto shownAt = shown_.end();
  if (filter_.isEmpty()) {
    row = static_cast<int>(place);
  } else {
    shownAt = std::lower_bound(shown_.begin(), shown_.end(), place);
    if (filter_.matches(text)) row = static_cast<int>(shownAt - shown_.begin());
  }
  if (row >= 0) Q_EMIT entryInserting(row);
  all_.insert(place, entry);
  texts_.insert(place, std::move(text));
  // The later places go up before the new one is put in, so that it is not raised itself. With 2,
  // 5 and 9 shown, a match inserted at place 5 becomes row 1 and leaves 2, 5, 6 and 10.
  if (!filter_.isEmpty()) {
    for (auto later = shownAt; later != shown_.end(); ++later)
      ++*later;
    if (row >= 0) shown_.insert(shownAt, place);
  }
  if (row >= 0) Q_EMIT entryInserted(row);
}

QCoro::Task<> JournalEntriesState::_openReports() {
  const Route reports = routes::Reports{};
  auto shown = context().push(reports);
  co_await std::move(shown);
}

QCoro::Task<> JournalEntriesState::_newEntry() {
  // The button and shortcut were set up by the role at the time the screen was built; this asks
  // for the role at the time of use.
  if (!isAdmin()) co_return;
  const Route editor = routes::JournalEntryEditor{};
  auto shown = context_.push(editor);
  co_await std::move(shown);
}

// Entry and value are taken by copy, so they live in the coroutine while it waits for the editor
// or the question. A value that matches none of the three does nothing.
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
  // The erase callback holds the store's pointer and the id, not this object, so it does not
  // depend on the state still being there.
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
  // Nothing here takes the entry out of all_; it leaves the list when a workspace notice reaches
  // apply.
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

}  // namespace venquil
