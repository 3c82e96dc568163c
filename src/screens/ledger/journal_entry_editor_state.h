#pragma once
// What the journal entry editor knows and does: the date, the description
// and the lines of one entry (new, edited or only shown), the totals that
// decide whether it may be posted, and the posting itself. The lines are the
// editor's own copies; the store's entry is untouched until it is saved.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "models/account.h"
#include "models/journal_entry.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

// An amount text as cents: the number rule of every number field, times 100
// and rounded to the nearest cent (halves away from zero). Text that does
// not read counts as 0 here; posting refuses it.
std::int64_t centsFromText(const QString& text);
// What a line's amount field starts with: empty for nothing or less.
QString textFromCents(std::int64_t cents);

class JournalEntryEditorState : public ScreenState {
  Q_OBJECT
 public:
  enum class Mode { create, edit, view };

  struct Totals {
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    // Some line carries an amount but names no account.
    bool accountMissing = false;
    [[nodiscard]] bool isZero() const { return debits == 0; }
    [[nodiscard]] bool isBalanced() const { return debits == credits && debits > 0 && !accountMissing; }
  };

  // `context` and `store` must outlive this state. Without an entry the
  // editor writes a new one; a read-only editor only shows it.
  JournalEntryEditorState(ScreenContext& context, MockDbService& store, std::optional<JournalEntry> entry,
                          bool readOnly, QObject* parent = nullptr);

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] bool isReadOnly() const { return mode_ == Mode::view; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] bool isSaving() const { return isBusy(); }
  // The back arrow: the page goes without a result, even while a post runs.
  void leave();
  // Esc: leaves as leave() does, but asks first when anything was changed
  // since the editor opened.
  QCoro::Task<> _leaveAsking();
  [[nodiscard]] bool hasChanges() const;

  [[nodiscard]] ui::TextController* description() const { return description_; }
  [[nodiscard]] const DateTime& date() const { return date_; }
  // A day from the date picker: the entry is dated at its midnight.
  void pickDate(QDate day);

  [[nodiscard]] int lineCount() const { return static_cast<int>(lines_.size()); }
  [[nodiscard]] const QList<JournalLine>& lines() const { return lines_; }
  [[nodiscard]] ui::TextController* debitText(int row) const { return rows_.at(row).debit; }
  [[nodiscard]] ui::TextController* creditText(int row) const { return rows_.at(row).credit; }
  [[nodiscard]] const QString& rowKey(int row) const { return rows_.at(row).key; }
  // Marks the row's amount texts that do not read as numbers (the user has
  // left the field); typing into one takes its mark away.
  void checkAmounts(int row);
  // The mark of an amount text that did not read when last checked; empty
  // for one that did.
  [[nodiscard]] QString amountError(const ui::TextController* text) const;

  // The company's accounts by code, as the store holds them now; they
  // follow the store's changes (accountsChanged).
  [[nodiscard]] const QList<Account>& accounts() const { return accounts_; }
  // "1020 - Petty Cash", in the order of accounts().
  [[nodiscard]] QStringList accountChoices() const;
  // Where the line's account stands in accounts(); -1 for none, or for an
  // account the company no longer has (the line keeps it all the same).
  [[nodiscard]] int accountIndex(int row) const;
  // The account at `accountIndex` of accounts() as they are now; a line
  // holds it by id from then on.
  void chooseAccount(int row, int accountIndex);
  void addLine();
  void removeLine(int row);

  [[nodiscard]] Totals totals() const;
  // The company's symbol and the amount with two decimals.
  [[nodiscard]] QString money(std::int64_t cents) const;

  // The entry as it would be stored now: lines without an account or an
  // amount above zero are left out.
  [[nodiscard]] JournalEntry entryToSave() const;
  // "POST JOURNAL ENTRY": closes the page with true when the store takes it.
  // An amount that does not read stops it, marked, before anything is saved.
  QCoro::Task<> _post();

 Q_SIGNALS:
  // accounts() changed: the choices read differently and the lines'
  // accounts may stand elsewhere.
  void accountsChanged();
  void dateChanged();
  void lineAdded(int row);
  void lineRemoved(int row);
  void lineChanged(int row);
  // The totals may read differently.
  void totalsChanged();
  // An amount text of the row was marked or its mark went.
  void amountErrorsChanged(int row);
  // Posting stopped at this amount text, which does not read.
  void postRefusedAt(venquil::ui::TextController* text);

 private:
  struct Row {
    QString key;
    ui::TextController* debit;
    ui::TextController* credit;
  };
  // What the person can change, as it stands. Amounts count by their value
  // (5 and 5.00 are one), texts that do not read as numbers as typed.
  struct Edits {
    QString description;
    DateTime date;
    QList<JournalLine> lines;
    QStringList unreadable;
    bool operator==(const Edits&) const = default;
  };
  [[nodiscard]] Edits edits() const;
  void appendRow(JournalLine line);
  int rowOf(const ui::TextController* controller) const;
  void setLine(int row, JournalLine line);
  void readAccounts();
  void setMarked(ui::TextController* text, bool marked);

  ScreenContext& context_;
  MockDbService& store_;
  std::optional<JournalEntry> entry_;
  Mode mode_;
  ui::TextController* description_;
  DateTime date_;
  QList<JournalLine> lines_;
  QList<Row> rows_;
  QList<Account> accounts_;
  QList<const ui::TextController*> unreadable_;
  Edits opened_;
  bool asking_ = false;
};

}  // namespace venquil
