#pragma once
// The command palette: one field that finds any record of the current
// company (clients, products, invoices, accounts, journal entries) or any
// action the shell offers, and opens or does the one chosen. The records'
// texts are folded once for the shell and kept current as records change,
// so that opening the palette only searches; what the member chose last
// comes first.
#include <QHash>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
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

enum class PaletteKind { action, client, item, invoice, account, entry };

// Every record of the current company the palette can find, its texts
// folded once and then kept current from the workspace's notices. Made on
// a worker when warmed, or on the spot when first searched before that.
class PaletteIndex : public QObject {
  Q_OBJECT
 public:
  // One record as found and shown. A record gone since leaves a null id
  // behind, so that the places of the others stay.
  struct Record {
    QString id;
    QString title;
    QString detail;
    QString folded;
  };
  // The kinds of record, in the order the palette offers them.
  static constexpr std::array<PaletteKind, 5> kKinds{PaletteKind::client, PaletteKind::item, PaletteKind::account,
                                                     PaletteKind::invoice, PaletteKind::entry};

  // `store` must outlive the index.
  explicit PaletteIndex(MockDbService& store, QObject* parent = nullptr);

  // Starts making the index on a worker unless it is made or on its way.
  void warm();
  // Whether the records are made and current.
  [[nodiscard]] bool isMade() const { return made_; }
  // The records of `kind` (not an action), made now if they are not.
  [[nodiscard]] const std::vector<Record>& records(PaletteKind kind);
  // The record of `kind` with `id`, or null.
  [[nodiscard]] const Record* find(PaletteKind kind, const QString& id);

 Q_SIGNALS:
  // Records came, went or changed: a search is made again.
  void changed();

 private:
  struct Shelf {
    std::vector<Record> records;
    QHash<QString, qsizetype> places;
    qsizetype gone = 0;
  };
  using Shelves = std::array<Shelf, kKinds.size()>;
  // What the index is made from, read on the window's thread.
  struct Source {
    QString companyId;
    QString symbol;
    WorkspaceLists lists;
  };
  [[nodiscard]] Source source() const;
  [[nodiscard]] static Shelves make(const Source& source);
  void makeHere();
  void makeOnWorker();
  void apply(const WorkspaceNotice& notice);
  template <typename T>
  void applyChange(const WorkspaceChange& change);
  static void drop(Shelf& shelf, const QString& id);
  static void put(Shelf& shelf, Record record);

  MockDbService& store_;
  Shelves shelves_;
  // The company and symbol the records were made for.
  QString companyId_;
  QString symbol_;
  bool made_ = false;
  bool making_ = false;
  // Counts what makes a worker's records old before they come.
  int round_ = 0;
};

class CommandPaletteState : public ScreenState {
  Q_OBJECT
 public:
  using Kind = PaletteKind;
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

  // `context`, `store`, `recents` and `index` must outlive this state.
  CommandPaletteState(ScreenContext& context, MockDbService& store, QList<Action> actions, PaletteRecents& recents,
                      PaletteIndex& index, QObject* parent = nullptr);

  // The results for `typed`: the recent choices that match first, then
  // actions, then records kind by kind; with nothing typed, the recent
  // choices and the actions.
  void setQuery(const QString& typed);
  [[nodiscard]] const QList<Result>& results() const { return results_; }
  // Does the action or opens the record of results()[row] (read-only for
  // an ordinary member); a row outside the list, or a record gone since,
  // does nothing.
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
  // What a query found: an action (by its place in actions_) or a record
  // (by its place in the index's list of its kind).
  struct Hit {
    Kind kind = Kind::action;
    qsizetype place = -1;
    bool operator==(const Hit&) const = default;
  };
  [[nodiscard]] bool offers(Kind kind) const;
  [[nodiscard]] Result resultOf(const Hit& hit);
  [[nodiscard]] const QString& foldedOf(const Hit& hit);
  // The hit a recent choice's key names, if it is still there.
  [[nodiscard]] std::optional<Hit> hitOf(const QString& key);
  // Looks for the same text again among everything.
  void searchAgain();
  void open(const Result& result);

  MockDbService& store_;
  QList<Action> actions_;
  // The actions' folded texts; null for one the member's role forbids.
  QList<QString> actionTexts_;
  bool admin_ = false;
  std::function<void(const Account&)> openAccount_;
  PaletteRecents& recents_;
  PaletteIndex& index_;
  search::Query query_;
  // What the last query found, for typing on.
  std::vector<Hit> found_;
  QList<Result> results_;
};

}  // namespace venquil
