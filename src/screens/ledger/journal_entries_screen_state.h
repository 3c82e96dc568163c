#pragma once
// What the journal list knows and does: the company's entries newest first,
// the ways into the editor, and deleting an entry.
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/text_search.h"
#include "models/journal_entry.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"

namespace venquil {

class JournalEntriesState : public ScreenState {
  Q_OBJECT
 public:
  // The card menu's items, by the values the view hands back.
  static constexpr const char* kEdit = "edit";
  static constexpr const char* kDelete = "delete";
  static constexpr const char* kView = "view";

  // `context` and `store` must outlive this state. The list is read at once.
  JournalEntriesState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // The entries shown, row by row: all of them, or those the filter finds.
  // Valid until the list next changes.
  class Shown {
   public:
    explicit Shown(const JournalEntriesState& state) : state_(&state) {}
    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] const JournalEntry& at(qsizetype row) const;
    [[nodiscard]] const JournalEntry& first() const { return at(0); }

   private:
    const JournalEntriesState* state_;
  };
  [[nodiscard]] Shown entries() const { return Shown(*this); }
  // While a restored company's records are still being read.
  [[nodiscard]] bool isLoading() const;
  // Shows only the entries `typed` finds (in the description, the
  // reference, the date as shown, the lines' accounts and amounts); blank
  // shows them all. Typing on looks among the entries shown.
  void setFilter(const QString& typed);
  // Whether the search texts of every entry are made; until they are, a
  // filter makes those it needs itself.
  [[nodiscard]] bool isIndexed() const { return !indexing_; }
  [[nodiscard]] const search::Query& filter() const { return filter_; }
  [[nodiscard]] bool isAdmin() const { return store_.isAdmin(); }
  // Labels and values of a card's menu for the current staff member.
  [[nodiscard]] QList<std::pair<QString, QString>> menuItems() const;

  // The card's title: the description, or "Journal Entry" without one.
  [[nodiscard]] static QString titleOf(const JournalEntry& entry);
  // The symbol and two decimals; empty for nothing or less.
  [[nodiscard]] QString amountText(std::int64_t cents) const;
  [[nodiscard]] static QString amountText(std::int64_t cents, const QString& symbol);

  // Reads the list again; without a company the list is empty. The store's
  // notices keep it current after that, entry by entry.
  void reload();
  // Sorts newest first; entries of one date keep no particular order.
  static void sortNewestFirst(QList<JournalEntry>& entries);

  // The floating button.
  QCoro::Task<> _newEntry();
  // The title bar's reports button and its shortcut: open to every member.
  QCoro::Task<> _openReports();
  // A card menu's item (one of the values above) for the entry.
  QCoro::Task<> _menuChosen(JournalEntry entry, QString value);

 Q_SIGNALS:
  // The list was read again as a whole.
  void entriesChanged();
  // One entry goes from or comes to `row`; the first signal of each pair
  // comes before the list changes, the second after.
  void entryRemoving(int row);
  void entryRemoved(int row);
  void entryInserting(int row);
  void entryInserted(int row);

 private:
  QCoro::Task<> openEditor(JournalEntry entry, bool readOnly);
  void apply(const WorkspaceNotice& notice);
  [[nodiscard]] qsizetype placeOf(const QString& id) const;
  // The entry at `place` of all_ goes, and with it its row if shown.
  void removeAt(qsizetype place);
  // Where an entry goes so the list stays newest first: after the entries
  // of the same moment.
  void insertSorted(const JournalEntry& entry);
  [[nodiscard]] bool found(qsizetype place) const;
  [[nodiscard]] QString symbol() const;
  [[nodiscard]] static QString searchTextOf(const JournalEntry& entry, const QString& symbol);
  // Makes the search texts of every entry on a worker, the window's thread
  // going on meanwhile; a list changed before it is done is done again.
  void index();
  QCoro::Task<> remove(JournalEntry entry);

  ScreenContext& context_;
  MockDbService& store_;
  QString companyId_;
  // Every entry of the company, newest first.
  QList<JournalEntry> all_;
  // The folded search text of the entry at the same place of all_; null
  // until made (by the worker, or by a filter that needed it first).
  mutable QList<QString> texts_;
  search::Query filter_;
  // While a filter is typed, the places in all_ of the entries it finds,
  // in order: the rows shown.
  std::vector<qsizetype> shown_;
  // Counts the changes of all_ and of the symbol, so that a worker's texts
  // made for an older list are known as such.
  int listRound_ = 0;
  bool indexing_ = false;
};

}  // namespace venquil
