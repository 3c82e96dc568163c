#pragma once
// What the journal list knows and does: the company's entries newest first,
// the ways into the editor, and deleting an entry.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <cstdint>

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

  // The entries shown: all of them, or those the filter finds.
  [[nodiscard]] const QList<JournalEntry>& entries() const { return entries_; }
  // While a restored company's records are still being read.
  [[nodiscard]] bool isLoading() const;
  // Shows only the entries `typed` finds (in the description, the
  // reference, the date as shown, the lines' accounts and amounts); blank
  // shows them all. Typing on looks among the entries shown.
  void setFilter(const QString& typed);
  [[nodiscard]] const search::Query& filter() const { return filter_; }
  [[nodiscard]] bool isAdmin() const { return store_.isAdmin(); }
  // Labels and values of a card's menu for the current staff member.
  [[nodiscard]] QList<std::pair<QString, QString>> menuItems() const;

  // The card's title: the description, or "Journal Entry" without one.
  [[nodiscard]] static QString titleOf(const JournalEntry& entry);
  // The symbol and two decimals; empty for nothing or less.
  [[nodiscard]] QString amountText(std::int64_t cents) const;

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
  [[nodiscard]] int rowOf(const QString& id) const;
  void removeRow(int row);
  // Where an entry goes so the list stays newest first: after the entries
  // of the same moment.
  void insertSorted(const JournalEntry& entry);
  [[nodiscard]] bool found(const JournalEntry& entry) const;
  [[nodiscard]] QString searchTextOf(const JournalEntry& entry) const;
  QCoro::Task<> remove(JournalEntry entry);

  ScreenContext& context_;
  MockDbService& store_;
  QString companyId_;
  QList<JournalEntry> entries_;
  // While a filter is typed, every entry newest first (entries_ holds
  // those it finds); empty otherwise, entries_ then being all of them.
  QList<JournalEntry> all_;
  search::Query filter_;
  // Each entry's folded search text, made when first needed.
  mutable QHash<QString, QString> folded_;
};

}  // namespace venquil
