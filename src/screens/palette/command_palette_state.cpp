/*
 * Builds a searchable index of one company's records and answers the palette's queries from it.
 * The index folds each record's text onto one shelf per kind, on a worker or on first use, and
 * then follows the workspace's change notices. The state matches a query against its actions and
 * those shelves, keeps the hits as places, puts matching recent choices in front, and publishes
 * the results. Since hits are places, a change in the index must be followed by changed(), which
 * makes the state search again. A round counter tells whether a worker's result is still current.
 */
#include "screens/palette/command_palette_state.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/coro_rules.h"
#include "core/date_time.h"
#include "core/future_on.h"
#include "core/number_text.h"
#include "screens/invoices/dashboard_page_state.h"
#include "screens/ledger/journal_entries_screen_state.h"

namespace venquil {
namespace {

// A client with id "c7" gets the key "1:c7". Readers split at the first colon, so an id may hold
// colons itself.
QString keyOf(PaletteKind kind, const QString& id) {
  return QString::number(static_cast<int>(kind)) + QLatin1Char(':') + id;
}

// Follows the order of kKinds, not of the enum: an account is 4 in the enum but lies on shelf 2.
// An action has no shelf and must not be passed, as it would get 0, the clients' shelf.
constexpr std::size_t shelfOf(PaletteKind kind) {
  for (std::size_t i = 0; i < PaletteIndex::kKinds.size(); ++i) {
    if (PaletteIndex::kKinds[i] == kind) return i;
  }
  return 0;
}

PaletteIndex::Record recordOf(QString id, QString title, QString detail, const QString& more) {
  // Folded before the return below moves title and detail away. What is in `more` can be searched
  // for but is not shown.
  QString folded = search::fold(title + QLatin1Char('\n') + detail + QLatin1Char('\n') + more);
  return {.id = std::move(id), .title = std::move(title), .detail = std::move(detail), .folded = std::move(folded)};
}

// The kind's word becomes part of the detail, and so of the text that queries are matched against.
QString withKind(PaletteKind kind, const QString& text) {
  return CommandPaletteState::kindText(kind) + QStringLiteral(" \u2022 ") + text;
}

PaletteIndex::Record recordOf(const Client& c, const QString&) {
  return recordOf(c.id(), c.businessName(), withKind(PaletteKind::client, c.email()),
                  c.primaryContactName() + QLatin1Char('\n') + c.phone());
}

PaletteIndex::Record recordOf(const CatalogItem& item, const QString& symbol) {
  QString detail = CommandPaletteState::kindText(PaletteKind::item);
  if (!item.sku().isEmpty()) detail += QStringLiteral(" \u2022 ") + item.sku();
  // The price is text with the currency symbol in it, so a new symbol makes the record out of date
  // even if the item is unchanged.
  return recordOf(item.id(), item.name(), std::move(detail), moneyText(item.unitPrice(), symbol));
}

PaletteIndex::Record recordOf(const Account& account, const QString&) {
  return recordOf(account.id(), account.name(), withKind(PaletteKind::account, account.code()), QString());
}

PaletteIndex::Record recordOf(const Invoice& invoice, const QString& symbol) {
  return recordOf(invoice.id(), invoice.customerName(),
                  withKind(PaletteKind::invoice, DashboardPageState::subtitle(invoice)),
                  moneyText(invoice.amount(), symbol));
}

PaletteIndex::Record recordOf(const JournalEntry& entry, const QString&) {
  return recordOf(entry.id(), JournalEntriesState::titleOf(entry),
                  withKind(PaletteKind::entry, screenDate(entry.date())), entry.reference().value_or(QString()));
}

template <typename T>
constexpr PaletteKind kindOf() {
  if constexpr (std::is_same_v<T, Client>) {
    return PaletteKind::client;
  } else if constexpr (std::is_same_v<T, CatalogItem>) {
    return PaletteKind::item;
  } else if constexpr (std::is_same_v<T, Account>) {
    return PaletteKind::account;
  } else if constexpr (std::is_same_v<T, Invoice>) {
    return PaletteKind::invoice;
  } else {
    // Another record type stops the build here instead of landing among the journal entries.
    static_assert(std::is_same_v<T, JournalEntry>);
    return PaletteKind::entry;
  }
}

// Calls `f` with a null pointer of each kind of record the index holds.
template <typename F>
void forEachKind(F&& f) {
  // The pointers only carry a type for the callbacks to deduce; they are null and must not be
  // dereferenced.
  f(static_cast<const Client*>(nullptr));
  f(static_cast<const CatalogItem*>(nullptr));
  f(static_cast<const Account*>(nullptr));
  f(static_cast<const Invoice*>(nullptr));
  f(static_cast<const JournalEntry*>(nullptr));
}

}  // namespace

// ---- the index ----

PaletteIndex::PaletteIndex(MockDbService& store, QObject* parent) : QObject(parent), store_(store) {
  connect(&store_.workspace(), &Workspace::changed, this, &PaletteIndex::apply);
}

PaletteIndex::Source PaletteIndex::source() const {
  const std::optional<Company>& company = store_.currentCompany();
  return {.companyId = company ? company->id() : QString(),
          .symbol = company ? company->currencySymbol() : QStringLiteral("$"),
          .lists = store_.workspace().lists()};
}

// Works from `source` alone and touches no member, so the same code serves the worker and
// makeHere().
PaletteIndex::Shelves PaletteIndex::make(const Source& source) {
  Shelves shelves;
  if (source.companyId.isEmpty()) return shelves;
  forEachKind([&]<typename T>(const T*) {
    Shelf& shelf = shelves[shelfOf(kindOf<T>())];
    for (const T& record : source.lists.of<T>()) {
      if (record.companyId() == source.companyId) put(shelf, recordOf(record, source.symbol));
    }
  });
  return shelves;
}

// Emits no changed(): the caller is about to read the records, and a signal would start a second
// search inside the one that asked for them.
void PaletteIndex::makeHere() {
  const Source made = source();
  shelves_ = make(made);
  companyId_ = made.companyId;
  symbol_ = made.symbol;
  made_ = true;
  // A worker on its way brings what is now made.
  ++round_;
}

void PaletteIndex::warm() {
  if (made_ || making_) return;
  makeOnWorker();
}

void PaletteIndex::makeOnWorker() {
  making_ = true;
  // Compared on arrival: if the worker starts in round 3 and a change makes it round 4, its
  // records are not taken.
  const int round = round_;
  // The lists are shared, not copied: the worker reads them as they are now.
  auto from = std::make_shared<const Source>(source());
  QFuture<std::shared_ptr<Shelves>> making =
      QtConcurrent::run([from] { return std::make_shared<Shelves>(make(*from)); });
  whenDone(making, this, [this, round, from](const std::shared_ptr<Shelves>& shelves) {
    making_ = false;
    if (round == round_) {
      shelves_ = std::move(*shelves);
      companyId_ = from->companyId;
      symbol_ = from->symbol;
      made_ = true;
      Q_EMIT changed();
    } else if (!made_) {
      // The result is old and nothing was made meanwhile, so the work starts over from the present
      // lists. Had makeHere() run, its records would stand.
      makeOnWorker();
    }
  });
}

// The reference leads into the shelf itself. Later changes may move or blank its records, so it
// should not be kept across them.
const std::vector<PaletteIndex::Record>& PaletteIndex::records(PaletteKind kind) {
  if (!made_) makeHere();
  return shelves_[shelfOf(kind)].records;
}

const PaletteIndex::Record* PaletteIndex::find(PaletteKind kind, const QString& id) {
  if (!made_) makeHere();
  const Shelf& shelf = shelves_[shelfOf(kind)];
  const auto at = shelf.places.constFind(id);
  return at == shelf.places.constEnd() ? nullptr : &shelf.records[static_cast<std::size_t>(*at)];
}

// A known id is overwritten where it lies and a new one goes to the end, so no other record
// changes its place.
void PaletteIndex::put(Shelf& shelf, Record record) {
  const auto at = shelf.places.constFind(record.id);
  if (at != shelf.places.constEnd()) {
    shelf.records[static_cast<std::size_t>(*at)] = std::move(record);
    return;
  }
  shelf.places.insert(record.id, static_cast<qsizetype>(shelf.records.size()));
  shelf.records.push_back(std::move(record));
}

void PaletteIndex::drop(Shelf& shelf, const QString& id) {
  const auto at = shelf.places.constFind(id);
  if (at == shelf.places.constEnd()) return;
  // The blank record holds the place open; its null id is what searches and the closing up below
  // recognise it by.
  shelf.records[static_cast<std::size_t>(*at)] = Record{};
  shelf.places.erase(at);
  ++shelf.gone;
  // Mostly gaps: closed up, the places change.
  if (shelf.gone > 64 && shelf.gone * 2 > static_cast<qsizetype>(shelf.records.size())) {
    std::erase_if(shelf.records, [](const Record& record) { return record.id.isNull(); });
    shelf.places.clear();
    for (std::size_t i = 0; i < shelf.records.size(); ++i)
      shelf.places.insert(shelf.records[i].id, static_cast<qsizetype>(i));
    shelf.gone = 0;
  }
}

template <typename T>
void PaletteIndex::applyChange(const WorkspaceChange& change) {
  Shelf& shelf = shelves_[shelfOf(kindOf<T>())];
  // Removals come first, so an id that is both removed and added ends up on the shelf.
  for (const QString& id : change.removed)
    drop(shelf, id);
  for (const QStringList* ids : {&change.replaced, &change.added}) {
    for (const QString& id : *ids) {
      // The workspace decides, not the notice: a record that is no longer there, or now belongs to
      // another company, is dropped even if listed as added or replaced.
      const std::optional<T> record = store_.workspace().find<T>(id);
      if (record && record->companyId() == companyId_) {
        put(shelf, recordOf(*record, symbol_));
      } else {
        drop(shelf, id);
      }
    }
  }
}

void PaletteIndex::apply(const WorkspaceNotice& notice) {
  // Above this many changes of a kind, making everything again costs less
  // than finding each record in its list.
  constexpr qsizetype kRecordByRecordLimit = 64;
  bool again = false;
  bool touched = false;
  if (notice.companyChanged) {
    const std::optional<Company>& company = store_.currentCompany();
    // Another company, or prices and amounts shown in another symbol.
    again = (company ? company->id() : QString()) != companyId_ || (company && company->currencySymbol() != symbol_);
  }
  forEachKind([&]<typename T>(const T*) {
    const WorkspaceChange* change = notice.of<T>();
    if (change == nullptr) return;
    touched = true;
    // The limit holds for each kind by itself: a change of 64 is applied record by record, one of
    // 65 has everything made again.
    if (change->reset || change->size() > kRecordByRecordLimit) again = true;
  });
  if (!made_) {
    // Whatever a worker on its way brings is old.
    if (again || touched) ++round_;
    return;
  }
  if (again) {
    // Cleared before changed() goes out, so a listener that reads records at once has them made
    // afresh by makeHere() instead of seeing the old ones.
    made_ = false;
    ++round_;
    // A worker already running is now a round behind; when it arrives and nothing is made by then,
    // it starts the next one itself.
    if (!making_) makeOnWorker();
    Q_EMIT changed();
    return;
  }
  if (!touched) return;
  forEachKind([&]<typename T>(const T*) {
    if (const WorkspaceChange* change = notice.of<T>()) applyChange<T>(*change);
  });
  Q_EMIT changed();
}

// ---- the palette ----

CommandPaletteState::CommandPaletteState(ScreenContext& context, MockDbService& store, QList<Action> actions,
                                         PaletteRecents& recents, PaletteIndex& index, QObject* parent)
    : ScreenState(context, parent),
      store_(store),
      actions_(std::move(actions)),
      admin_(store.isAdmin()),
      recents_(recents),
      index_(index) {
  // One text per action in the same order, so a place in actions_ is also a place in actionTexts_.
  // The role is the one read at construction.
  for (const Action& action : std::as_const(actions_)) {
    actionTexts_.append(action.adminOnly && !admin_ ? QString()
                                                    : search::fold(action.title + QLatin1Char('\n') + action.detail));
  }
  connect(&index_, &PaletteIndex::changed, this, &CommandPaletteState::searchAgain);
  setQuery(QString());
}

QString CommandPaletteState::kindText(Kind kind) {
  switch (kind) {
    case Kind::action:
      return QStringLiteral("Action");
    case Kind::client:
      return QStringLiteral("Client");
    case Kind::item:
      return QStringLiteral("Product");
    case Kind::invoice:
      return QStringLiteral("Invoice");
    case Kind::account:
      return QStringLiteral("Account");
    case Kind::entry:
      return QStringLiteral("Journal Entry");
  }
  return {};
}

void CommandPaletteState::setOpenAccount(std::function<void(const Account& account)> open) {
  openAccount_ = std::move(open);
  // Whether accounts are offered has just changed, so the present results may lack them or hold
  // too many.
  searchAgain();
}

// Clearing the query forces setQuery() down its full search. The old hits cannot be narrowed,
// because their places may now belong to other records. The text is copied first, as the reset
// would lose it.
void CommandPaletteState::searchAgain() {
  const QString typed = query_.text();
  query_ = search::Query();
  found_.clear();
  setQuery(typed);
}

bool CommandPaletteState::offers(Kind kind) const {
  switch (kind) {
    case Kind::account:
      return static_cast<bool>(openAccount_);
    case Kind::invoice:
      // An ordinary member cannot open an invoice: none is offered.
      return admin_;
    default:
      return true;
  }
}

const QString& CommandPaletteState::foldedOf(const Hit& hit) {
  if (hit.kind == Kind::action) return actionTexts_.at(hit.place);
  return index_.records(hit.kind)[static_cast<std::size_t>(hit.place)].folded;
}

CommandPaletteState::Result CommandPaletteState::resultOf(const Hit& hit) {
  if (hit.kind == Kind::action) {
    const Action& action = actions_.at(hit.place);
    return {
        .kind = Kind::action, .key = keyOf(Kind::action, action.key), .title = action.title, .detail = action.detail};
  }
  const PaletteIndex::Record& record = index_.records(hit.kind)[static_cast<std::size_t>(hit.place)];
  return {.kind = hit.kind, .key = keyOf(hit.kind, record.id), .title = record.title, .detail = record.detail};
}

std::optional<CommandPaletteState::Hit> CommandPaletteState::hitOf(const QString& key) {
  const qsizetype colon = key.indexOf(QLatin1Char(':'));
  const auto kind = static_cast<Kind>(key.left(colon).toInt());
  const QString id = key.mid(colon + 1);
  if (kind == Kind::action) {
    for (qsizetype i = 0; i < actions_.size(); ++i) {
      // A null text means the role forbids the action, so an old choice of it does not come back
      // through the recent ones.
      if (actions_.at(i).key == id && !actionTexts_.at(i).isNull()) return Hit{kind, i};
    }
    return std::nullopt;
  }
  if (!offers(kind)) return std::nullopt;
  const PaletteIndex::Record* record = index_.find(kind, id);
  if (record == nullptr) return std::nullopt;
  // The distance from the start of the list is the place: the third record gives 2. find() has
  // already made the index if needed, so both calls see the same list.
  return Hit{kind, record - index_.records(kind).data()};
}

void CommandPaletteState::setQuery(const QString& typed) {
  search::Query next(typed);
  // When the new query narrows the last one, only the last hits are tested. An empty last query
  // does not count, since it found actions alone and no records.
  const bool typedOn = !query_.isEmpty() && next.narrows(query_);
  std::vector<Hit> found;
  if (typedOn) {
    for (const Hit& hit : found_) {
      if (next.matches(foldedOf(hit))) found.push_back(hit);
    }
  } else {
    for (qsizetype i = 0; i < actionTexts_.size(); ++i) {
      const QString& folded = actionTexts_.at(i);
      if (!folded.isNull() && (next.isEmpty() || next.matches(folded))) found.push_back({Kind::action, i});
    }
    // Nothing typed: the actions (records would be too many to list).
    if (!next.isEmpty()) {
      for (Kind kind : PaletteIndex::kKinds) {
        if (!offers(kind)) continue;
        const std::vector<PaletteIndex::Record>& records = index_.records(kind);
        for (std::size_t i = 0; i < records.size(); ++i) {
          // A record gone since has no text: nothing matches it.
          if (!records[i].id.isNull() && next.matches(records[i].folded))
            found.push_back({kind, static_cast<qsizetype>(i)});
        }
      }
    }
  }
  // Set before the recent choices are tested below, since they are matched against query_.
  query_ = std::move(next);
  found_ = std::move(found);

  QList<Result> results;
  // The recent choices first, most recent first, where they match.
  std::vector<Hit> recent;
  // Recent keys are looked up afresh, so a record deleted or a kind no longer offered drops out.
  // Under an empty query records can show only through here.
  for (const QString& key : recents_.keys()) {
    const std::optional<Hit> hit = hitOf(key);
    if (hit && (query_.isEmpty() || query_.matches(foldedOf(*hit)))) {
      results.append(resultOf(*hit));
      recent.push_back(*hit);
    }
  }
  for (const Hit& hit : found_) {
    // The limit counts the recent choices too: with 3 of them, at most 47 others follow. found_
    // keeps all hits, so typing on can still bring up one that was cut off.
    if (results.size() >= kMaxResults) break;
    if (std::find(recent.cbegin(), recent.cend(), hit) == recent.cend()) results.append(resultOf(hit));
  }
  results_ = std::move(results);
  Q_EMIT resultsChanged();
}

void CommandPaletteState::choose(int row) {
  if (row < 0 || row >= results_.size()) return;
  // A copy, because what runs below may start a new search that replaces results_.
  const Result result = results_.at(row);
  recents_.chose(result.key);
  // Sent before open(), so the dialog is accepted before a page is pushed or an action runs.
  Q_EMIT done();
  open(result);
}

void CommandPaletteState::open(const Result& result) {
  // Asked of the store again, not taken from admin_, so the role at the moment of opening counts.
  const bool readOnly = !store_.isAdmin();
  // The page opens over the shell; the palette, closed by then, does not wait.
  ScreenContext& shell = context();
  const auto push = [&shell](const Route& route) { coro::detach(shell.push(route)); };
  const QString id = result.key.mid(result.key.indexOf(QLatin1Char(':')) + 1);
  const Workspace& workspace = store_.workspace();
  // The record as it is now: it may have changed since it was found.
  switch (result.kind) {
    case Kind::action:
      for (const Action& action : std::as_const(actions_)) {
        if (action.key == id && action.run) {
          action.run();
          break;
        }
      }
      break;
    case Kind::client:
      if (auto client = workspace.find<Client>(id)) push(routes::ClientEditor{.client = *client, .readOnly = readOnly});
      break;
    case Kind::item:
      if (auto item = workspace.find<CatalogItem>(id))
        push(routes::CatalogItemEditor{.item = *item, .readOnly = readOnly});
      break;
    case Kind::invoice:
      // Opens only if the invoice still exists and the role still allows it; otherwise the choice
      // ends without a page.
      if (auto invoice = workspace.find<Invoice>(id); invoice && !readOnly)
        push(routes::InvoiceEditor{.invoice = *invoice});
      break;
    case Kind::account:
      if (auto account = workspace.find<Account>(id); account && openAccount_) openAccount_(*account);
      break;
    case Kind::entry:
      if (auto entry = workspace.find<JournalEntry>(id))
        push(routes::JournalEntryEditor{.entry = *entry, .readOnly = readOnly});
      break;
  }
}

}  // namespace venquil
