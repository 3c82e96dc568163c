#include "screens/palette/command_palette_state.h"

#include <algorithm>

#include "core/coro_rules.h"
#include "core/date_time.h"
#include "core/number_text.h"
#include "screens/invoices/dashboard_page_state.h"
#include "screens/ledger/journal_entries_screen_state.h"

namespace venquil {
namespace {

QString keyOf(CommandPaletteState::Kind kind, const QString& id) {
  return QString::number(static_cast<int>(kind)) + QLatin1Char(':') + id;
}

}  // namespace

CommandPaletteState::CommandPaletteState(ScreenContext& context, MockDbService& store, QList<Action> actions,
                                         PaletteRecents& recents, QObject* parent)
    : ScreenState(context, parent), store_(store), actions_(std::move(actions)), recents_(recents) {
  index();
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
  index();
  // The same text again, looked for among every entry.
  const QString typed = query_.text();
  query_ = search::Query();
  setQuery(typed);
}

void CommandPaletteState::addEntry(Kind kind, const QString& id, QString title, QString detail, const QString& more,
                                   qsizetype source) {
  Entry entry;
  entry.result = Result{.kind = kind, .key = keyOf(kind, id), .title = std::move(title), .detail = std::move(detail)};
  entry.folded = search::fold(entry.result.title + QLatin1Char('\n') + entry.result.detail + QLatin1Char('\n') + more);
  entry.source = source;
  byKey_.insert(entry.result.key, static_cast<qsizetype>(entries_.size()));
  entries_.push_back(std::move(entry));
}

void CommandPaletteState::index() {
  entries_.clear();
  byKey_.clear();
  found_.clear();
  const bool admin = store_.isAdmin();
  for (qsizetype i = 0; i < actions_.size(); ++i) {
    const Action& action = actions_.at(i);
    if (action.adminOnly && !admin) continue;
    addEntry(Kind::action, action.key, action.title, action.detail, QString(), i);
  }
  const std::optional<Company>& company = store_.currentCompany();
  const QString companyId = company ? company->id() : QString();
  const QString symbol = company ? company->currencySymbol() : QStringLiteral("$");
  if (companyId.isEmpty()) return;
  const Workspace& workspace = store_.workspace();
  const auto mine = [&companyId](const auto& list) {
    std::remove_cvref_t<decltype(list)> kept;
    for (const auto& record : list) {
      if (record.companyId() == companyId) kept.append(record);
    }
    return kept;
  };
  clients_ = mine(workspace.list<Client>());
  items_ = mine(workspace.list<CatalogItem>());
  accounts_ = openAccount_ ? mine(workspace.list<Account>()) : QList<Account>();
  // An ordinary member cannot open an invoice: none is offered.
  invoices_ = admin ? mine(workspace.list<Invoice>()) : QList<Invoice>();
  journal_ = mine(workspace.list<JournalEntry>());
  entries_.reserve(entries_.size() + static_cast<std::size_t>(clients_.size() + items_.size() + accounts_.size() +
                                                              invoices_.size() + journal_.size()));
  for (qsizetype i = 0; i < clients_.size(); ++i) {
    const Client& c = clients_.at(i);
    addEntry(Kind::client, c.id(), c.businessName(), kindText(Kind::client) + QStringLiteral(" \u2022 ") + c.email(),
             c.primaryContactName() + QLatin1Char('\n') + c.phone(), i);
  }
  for (qsizetype i = 0; i < items_.size(); ++i) {
    const CatalogItem& item = items_.at(i);
    QString detail = kindText(Kind::item);
    if (!item.sku().isEmpty()) detail += QStringLiteral(" \u2022 ") + item.sku();
    addEntry(Kind::item, item.id(), item.name(), detail, moneyText(item.unitPrice(), symbol), i);
  }
  for (qsizetype i = 0; i < accounts_.size(); ++i) {
    const Account& account = accounts_.at(i);
    addEntry(Kind::account, account.id(), account.name(),
             kindText(Kind::account) + QStringLiteral(" \u2022 ") + account.code(), QString(), i);
  }
  for (qsizetype i = 0; i < invoices_.size(); ++i) {
    const Invoice& invoice = invoices_.at(i);
    addEntry(Kind::invoice, invoice.id(), invoice.customerName(),
             kindText(Kind::invoice) + QStringLiteral(" \u2022 ") + DashboardPageState::subtitle(invoice),
             moneyText(invoice.amount(), symbol), i);
  }
  for (qsizetype i = 0; i < journal_.size(); ++i) {
    const JournalEntry& entry = journal_.at(i);
    addEntry(Kind::entry, entry.id(), JournalEntriesState::titleOf(entry),
             kindText(Kind::entry) + QStringLiteral(" \u2022 ") + screenDate(entry.date()),
             entry.reference().value_or(QString()), i);
  }
}

void CommandPaletteState::setQuery(const QString& typed) {
  search::Query next(typed);
  const bool typedOn = !query_.isEmpty() && next.narrows(query_) && !results_.isEmpty();
  std::vector<qsizetype> found;
  if (next.isEmpty()) {
    // Nothing typed: the actions (records would be too many to list).
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries_.size()); ++i) {
      if (entries_[static_cast<std::size_t>(i)].result.kind == Kind::action) found.push_back(i);
    }
  } else if (typedOn) {
    for (qsizetype i : found_) {
      if (next.matches(entries_[static_cast<std::size_t>(i)].folded)) found.push_back(i);
    }
  } else {
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries_.size()); ++i) {
      if (next.matches(entries_[static_cast<std::size_t>(i)].folded)) found.push_back(i);
    }
  }
  query_ = std::move(next);
  found_ = std::move(found);

  QList<Result> results;
  // The recent choices first, most recent first, where they match.
  QList<qsizetype> recent;
  for (const QString& key : recents_.keys()) {
    const auto at = byKey_.constFind(key);
    if (at == byKey_.constEnd()) continue;
    const Entry& entry = entries_[static_cast<std::size_t>(*at)];
    if (query_.isEmpty() || query_.matches(entry.folded)) {
      results.append(entry.result);
      recent.append(*at);
    }
  }
  for (qsizetype i : found_) {
    if (results.size() >= kMaxResults) break;
    if (!recent.contains(i)) results.append(entries_[static_cast<std::size_t>(i)].result);
  }
  results_ = std::move(results);
  Q_EMIT resultsChanged();
}

void CommandPaletteState::choose(int row) {
  if (row < 0 || row >= results_.size()) return;
  const auto at = byKey_.constFind(results_.at(row).key);
  if (at == byKey_.constEnd()) return;
  const Entry entry = entries_[static_cast<std::size_t>(*at)];
  recents_.chose(entry.result.key);
  Q_EMIT done();
  open(entry);
}

void CommandPaletteState::open(const Entry& entry) {
  const bool readOnly = !store_.isAdmin();
  // The page opens over the shell; the palette, closed by then, does not wait.
  ScreenContext& shell = context();
  const auto push = [&shell](const Route& route) { coro::detach(shell.push(route)); };
  const auto i = entry.source;
  switch (entry.result.kind) {
    case Kind::action:
      if (actions_.at(i).run) actions_.at(i).run();
      break;
    case Kind::client:
      push(routes::ClientEditor{.client = clients_.at(i), .readOnly = readOnly});
      break;
    case Kind::item:
      push(routes::CatalogItemEditor{.item = items_.at(i), .readOnly = readOnly});
      break;
    case Kind::invoice:
      if (!readOnly) push(routes::InvoiceEditor{.invoice = invoices_.at(i)});
      break;
    case Kind::account:
      if (openAccount_) openAccount_(accounts_.at(i));
      break;
    case Kind::entry:
      push(routes::JournalEntryEditor{.entry = journal_.at(i), .readOnly = readOnly});
      break;
  }
}

}  // namespace venquil
