/*
 * Keeps the choice of report, works the report out on a worker thread and sends it to a CSV file
 * or the printer. The setters change a copy of the choice and pass it to choose(), which keeps it
 * for the company, signals and calls refresh(). refresh() gathers what the computation needs on
 * this thread, and only the result of its latest call is accepted. _saveCsv and _print work from
 * the report held at that moment, exclude each other through the busy flag, and check that the
 * state still exists after waiting.
 */
#include "screens/reports/reports_state.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include "core/file_errors.h"
#include "core/future_on.h"
#include "services/file_dialogs.h"

namespace venquil {
namespace {

// For the run only: a restart begins at the defaults again.
QHash<QString, ReportChoice>& keptChoices() {
  // One map for all instances, so a page opened again finds the company's last choice. It has no
  // lock and must stay with the state's own thread; compute() does not touch it.
  static QHash<QString, ReportChoice> choices;
  return choices;
}

QDate today() { return reports::localDay(DateTime::now()); }

// Runs on the worker, so it takes all it needs as arguments and reads no state. Reports that stand
// on a day get only the period's end. This split must agree with isAsOf(), which decides how the
// file is named.
reports::Report compute(const ReportChoice& choice, const reports::Period& period, const reports::Books& books) {
  switch (choice.kind) {
    case ReportKind::trialBalance:
      return reports::trialBalance(books, period.to);
    case ReportKind::profitAndLoss:
      return reports::profitAndLoss(books, period);
    case ReportKind::balanceSheet:
      return reports::balanceSheet(books, period.to);
    case ReportKind::accountLedger:
      return reports::accountLedger(books, choice.accountId, period);
    case ReportKind::journal:
      return reports::journal(books, period);
    case ReportKind::salesByClient:
      return reports::salesByClient(books, period);
    case ReportKind::receivablesAgeing:
      break;
  }
  return reports::receivablesAgeing(books, period.to);
}

// Empty when written; else what went wrong, in the file system's words.
QString writeWhole(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and puts it in place only on commit(). Each early return
  // leaves without committing, so a file already at the path keeps its old contents when, say, the
  // disk fills up.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fileWriteError(file);
  if (file.write(bytes) != bytes.size()) return fileWriteError(file);
  if (!file.commit()) return fileWriteError(file);
  return {};
}

QString fileNameOf(const reports::Report& report, const reports::Period& period, bool asOf, const QString& suffix) {
  // A period report carries both dates, as in "Profit_and_Loss_2024-03-01_2024-03-31.csv"; one
  // that stands on a day has only the last, as in "Balance_Sheet_2024-03-31.csv". Anything after a
  // colon in the title is left out.
  QString name = report.title.section(u':', 0, 0).simplified().replace(u' ', u'_');
  if (!asOf) name += u'_' + period.from.toString(Qt::ISODate);
  name += u'_' + period.to.toString(Qt::ISODate);
  return name + suffix;
}

}  // namespace

ReportsState::ReportsState(ScreenContext& context, MockDbService& store, FileDialogs* files, ReportPrinter* printer,
                           QObject* parent)
    : ScreenState(context, parent), context_(context), store_(store), files_(files), printer_(printer) {
  const std::optional<Company>& company = store_.currentCompany();
  // A company with nothing kept starts on the defaults of ReportChoice.
  if (company) choice_ = keptChoices().value(company->id(), choice_);
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    if (notice.companyChanged) {
      const std::optional<Company>& now = store_.currentCompany();
      // The new company's choice must be in place before refresh() below, or its report would be
      // computed with the previous company's account and period.
      ReportChoice kept = now ? keptChoices().value(now->id()) : ReportChoice{};
      if (kept != choice_) {
        choice_ = kept;
        Q_EMIT choiceChanged();
      }
    }
    // These are the records the books are built from. Notices about other records do not cause a
    // recomputation.
    if (notice.companyChanged || notice.of<Account>() || notice.of<JournalEntry>() || notice.of<Invoice>() ||
        notice.of<Payment>()) {
      refresh();
    }
  });
  refresh();
}

QList<ReportKind> ReportsState::kinds() {
  // The order in which the page offers the reports, which is not that of the enum. Positions in
  // this list serve as drop-down indexes.
  return {ReportKind::profitAndLoss, ReportKind::balanceSheet,  ReportKind::trialBalance,     ReportKind::accountLedger,
          ReportKind::journal,       ReportKind::salesByClient, ReportKind::receivablesAgeing};
}

QString ReportsState::kindText(ReportKind kind) {
  switch (kind) {
    case ReportKind::trialBalance:
      return QStringLiteral("Trial Balance");
    case ReportKind::profitAndLoss:
      return QStringLiteral("Profit and Loss");
    case ReportKind::balanceSheet:
      return QStringLiteral("Balance Sheet");
    case ReportKind::accountLedger:
      return QStringLiteral("Account Ledger");
    case ReportKind::journal:
      return QStringLiteral("Journal");
    case ReportKind::salesByClient:
      return QStringLiteral("Sales by Client");
    case ReportKind::receivablesAgeing:
      break;
  }
  return QStringLiteral("Receivables Ageing");
}

bool ReportsState::isAsOf(ReportKind kind) {
  return kind == ReportKind::trialBalance || kind == ReportKind::balanceSheet || kind == ReportKind::receivablesAgeing;
}

void ReportsState::choose(ReportChoice choice) {
  // Choosing what is already chosen neither signals nor recomputes.
  if (choice == choice_) return;
  choice_ = std::move(choice);
  if (const std::optional<Company>& company = store_.currentCompany()) keptChoices().insert(company->id(), choice_);
  Q_EMIT choiceChanged();
  refresh();
}

void ReportsState::setKind(ReportKind kind) {
  ReportChoice next = choice_;
  next.kind = kind;
  // The ledger starts on the first account rather than on none.
  if (kind == ReportKind::accountLedger && next.accountId.isEmpty()) {
    // The account stays in the choice when another report is picked, so coming back to the ledger
    // finds it again. Without any accounts the id stays empty.
    const auto accounts = accountChoices();
    if (!accounts.isEmpty()) next.accountId = accounts.first().first;
  }
  choose(next);
}

void ReportsState::setPeriodKind(reports::PeriodKind kind) {
  ReportChoice next = choice_;
  next.period = kind;
  // The first switch to a custom range starts from the current month; a range set earlier is kept.
  if (kind == reports::PeriodKind::custom && !next.custom.from.isValid()) {
    next.custom = reports::periodOf(reports::PeriodKind::thisMonth, today());
  }
  choose(next);
}

void ReportsState::setCustomRange(QDate from, QDate to) {
  if (!from.isValid() || !to.isValid()) return;
  ReportChoice next = choice_;
  next.period = reports::PeriodKind::custom;
  next.custom = reports::periodOf(reports::PeriodKind::custom, today(), {from, to});
  choose(next);
}

void ReportsState::setAccount(const QString& accountId) {
  ReportChoice next = choice_;
  next.accountId = accountId;
  choose(next);
}

// Worked out from today's date at each call and not stored, so a relative choice such as this
// month moves on with the calendar.
reports::Period ReportsState::period() const { return reports::periodOf(choice_.period, today(), choice_.custom); }

QList<std::pair<QString, QString>> ReportsState::accountChoices() const {
  const std::optional<Company>& company = store_.currentCompany();
  QList<std::pair<QString, QString>> choices;
  for (const Account& account : store_.getAccountsForCompany(company ? company->id() : QString())) {
    // Trimming covers an account without a code: an empty code and "Cash" give "Cash", without a
    // leading space.
    choices.append({account.id(), (account.code() + u' ' + account.name()).trimmed()});
  }
  return choices;
}

void ReportsState::refresh() {
  // Numbers this computation so that late results can be told apart. If round 4 finishes after
  // round 5 has started, it finds round_ at 5 and is dropped, whichever of the two ends first.
  const int round = ++round_;
  const std::optional<Company>& company = store_.currentCompany();
  const Workspace& workspace = store_.workspace();
  // Shared lists, not copies: the worker reads them as they stand now.
  const QString companyId = company ? company->id() : QString();
  const QString symbol = company ? company->currencySymbol() : QStringLiteral("$");
  const QList<Account> accounts = workspace.list<Account>();
  const QList<JournalEntry> entries = workspace.list<JournalEntry>();
  const QList<Invoice> invoices = workspace.list<Invoice>();
  const QList<Payment> payments = workspace.list<Payment>();
  const ReportChoice choice = choice_;
  const reports::Period period = this->period();
  // Signalled only on the way from idle to computing. Overlapping refreshes count as one stretch
  // of work, which ends with the latest round.
  if (!computing_) {
    computing_ = true;
    Q_EMIT computingChanged(true);
  }
  // The lambda names only local values. Naming a member such as choice_ would capture this, and
  // the worker would then read the state while this thread may be changing it.
  QFuture<reports::Report> working = QtConcurrent::run([=] {
    return compute(choice, period, reports::booksOf(companyId, accounts, entries, invoices, symbol, payments));
  });
  computed_ = whenDone(working, this, [this, round](reports::Report report) {
    if (round != round_) return;
    // The report is stored before either signal goes out, because the page's handler for
    // computingChanged already looks at report().
    report_ = std::move(report);
    computing_ = false;
    Q_EMIT computingChanged(false);
    Q_EMIT reportChanged();
  });
}

QCoro::Task<> ReportsState::_saveCsv() {
  if (isBusy() || !report_) co_return;
  // The coroutine can outlive the state, for instance when the page closes while the dialog is
  // open. After each wait this pointer is checked before any member is used.
  QPointer<ReportsState> self(this);
  ScreenContext* context = &context_;
  if (files_ == nullptr) {
    context->showError(QStringLiteral("Saving files is not available here."));
    co_return;
  }
  FileDialogs* files = files_;
  // The name and the contents are fixed before the dialog opens, since a change in the workspace
  // may replace report_ while the user is choosing.
  const QString proposed = fileNameOf(*report_, period(), isAsOf(choice_.kind), QStringLiteral(".csv"));
  // Encoded now, from the figures on screen.
  const QByteArray bytes = reports::toCsv(*report_);
  setBusy(true);
  auto choosing =
      files->saveFile(QStringLiteral("Save the report as CSV"), proposed, QStringLiteral("CSV files (*.csv)"));
  const std::optional<QString> path = co_await std::move(choosing);
  if (!self) co_return;
  // A cancelled dialog is no error: busy is cleared and nothing is shown.
  if (!path || path->isEmpty()) {
    setBusy(false);
    co_return;
  }
  const QString target = *path;
  // Written on a worker so that a slow disk does not hold up the window. The lambda owns its path
  // and bytes, so the write does not depend on the state staying alive.
  QFuture<QString> writing = QtConcurrent::run([target, bytes] { return writeWhole(target, bytes); });
  const QString error = co_await writing;
  if (!self) co_return;
  setBusy(false);
  if (error.isEmpty()) {
    context->showSuccess(QStringLiteral("Report saved."));
  } else {
    context->showError(QStringLiteral("Could not save the report: ") + error);
  }
}

QCoro::Task<> ReportsState::_print() {
  if (isBusy() || !report_) co_return;
  QPointer<ReportsState> self(this);
  ScreenContext* context = &context_;
  if (printer_ == nullptr) {
    context->showError(QStringLiteral("Printing is not available here."));
    co_return;
  }
  ReportPrinter* printer = printer_;
  const std::optional<Company>& company = store_.currentCompany();
  ReportPrinter::Heading heading{.companyName = company ? company->name() : QString(),
                                 .logo = company ? company->logoPath() : std::nullopt};
  // A copy, because a refresh may replace report_ while the print preview is open.
  reports::Report report = *report_;
  setBusy(true);
  // print() reports failure by throwing, so it runs inside attempt(), which is given the words
  // that introduce the error.
  auto printing =
      attempt(printer->print(std::move(report), std::move(heading)), QStringLiteral("Could not print the report: "));
  co_await std::move(printing);
  if (!self) co_return;
  setBusy(false);
}

// Clears only the kept choices; a state that already exists goes on with its own.
void ReportsState::forgetChoices() { keptChoices().clear(); }

}  // namespace venquil
