#pragma once
// What the journal list knows and does: the company's entries newest first,
// the ways into the editor, and deleting an entry.
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <cstdint>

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

  [[nodiscard]] const QList<JournalEntry>& entries() const { return entries_; }
  [[nodiscard]] bool isAdmin() const { return store_.isAdmin(); }
  // Labels and values of a card's menu for the current staff member.
  [[nodiscard]] QList<std::pair<QString, QString>> menuItems() const;

  // The card's title: the description, or "Journal Entry" without one.
  [[nodiscard]] static QString titleOf(const JournalEntry& entry);
  // The symbol and two decimals; empty for nothing or less.
  [[nodiscard]] QString amountText(std::int64_t cents) const;

  // Reads the list again; without a company the list stays as it was.
  void reload();
  // Sorts newest first; entries of one date keep no particular order.
  static void sortNewestFirst(QList<JournalEntry>& entries);

  // The floating button.
  QCoro::Task<> _newEntry();
  // A card menu's item (one of the values above) for the entry.
  QCoro::Task<> _menuChosen(JournalEntry entry, QString value);

 Q_SIGNALS:
  void entriesChanged();

 private:
  QCoro::Task<> openEditor(JournalEntry entry, bool readOnly);
  QCoro::Task<> remove(JournalEntry entry);

  ScreenContext& context_;
  MockDbService& store_;
  QList<JournalEntry> entries_;
};

}  // namespace venquil
