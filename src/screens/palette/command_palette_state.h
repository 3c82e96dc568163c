#pragma once
// The command palette: one field that finds any record of the current
// company (clients, products, invoices, accounts, journal entries) or any
// action the shell offers, and opens or does the one chosen. Records are
// folded once per palette and kept while it is open; what the member
// chose last comes first.
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/text_search.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"

namespace venquil {

// What the member chose lately, most recent first, by entry key; kept for
// the session by whoever opens the palette.
class PaletteRecents {
 public:
  static constexpr qsizetype kKept = 8;
  void chose(const QString& key) {
    keys_.removeAll(key);
    keys_.prepend(key);
    while (keys_.size() > kKept)
      keys_.removeLast();
  }
  [[nodiscard]] const QStringList& keys() const { return keys_; }

 private:
  QStringList keys_;
};

class CommandPaletteState : public ScreenState {
  Q_OBJECT
 public:
  enum class Kind { action, client, item, invoice, account, entry };
  // An action the shell offers. `adminOnly` ones are not offered to an
  // ordinary member.
  struct Action {
    QString key;  // stable: what the recent choices remember
    QString title;
    QString detail;
    bool adminOnly = false;
    std::function<void()> run;
  };
  struct Result {
    Kind kind = Kind::action;
    QString key;
    QString title;
    QString detail;
    bool operator==(const Result&) const = default;
  };
  // At most this many results show.
  static constexpr qsizetype kMaxResults = 50;

  // `context`, `store` and `recents` must outlive this state. The records
  // are read and folded here, once.
  CommandPaletteState(ScreenContext& context, MockDbService& store, QList<Action> actions, PaletteRecents& recents,
                      QObject* parent = nullptr);

  // The results for `typed`: the recent choices that match first, then
  // actions, then records kind by kind; with nothing typed, the recent
  // choices and the actions.
  void setQuery(const QString& typed);
  [[nodiscard]] const QList<Result>& results() const { return results_; }
  // Does the action or opens the record of results()[row] (read-only for
  // an ordinary member); a row outside the list does nothing.
  void choose(int row);
  // How an account opens: the chart shows it in its dialog, which no route
  // names. Without one, accounts are not offered.
  void setOpenAccount(std::function<void(const Account& account)> open);

  [[nodiscard]] static QString kindText(Kind kind);

 Q_SIGNALS:
  void resultsChanged();
  // Something was chosen: the palette closes.
  void done();

 private:
  struct Entry {
    Result result;
    QString folded;
    qsizetype source = -1;  // the action's or the record's place in its list
  };
  void index();
  void addEntry(Kind kind, const QString& id, QString title, QString detail, const QString& more, qsizetype source);
  void open(const Entry& entry);

  MockDbService& store_;
  QList<Action> actions_;
  std::function<void(const Account&)> openAccount_;
  PaletteRecents& recents_;
  std::vector<Entry> entries_;
  QHash<QString, qsizetype> byKey_;
  search::Query query_;
  // Entries the last query found, for typing on.
  std::vector<qsizetype> found_;
  QList<Result> results_;
  // The records as read when the palette opened.
  QList<Client> clients_;
  QList<CatalogItem> items_;
  QList<Invoice> invoices_;
  QList<Account> accounts_;
  QList<JournalEntry> journal_;
};

}  // namespace venquil
