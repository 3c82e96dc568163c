#pragma once
// What the reports page knows and does: which report, over which period
// (kept per company for the run), the report itself worked out on a worker
// from the workspace and again after each change notice, and the ways out:
// a CSV file through the platform's save dialog, and print, preview and PDF
// through whatever prints reports. Qt Core only.
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "reports/books.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"

namespace venquil {

class FileDialogs;

enum class ReportKind {
  trialBalance,
  profitAndLoss,
  balanceSheet,
  accountLedger,
  journal,
  salesByClient,
  receivablesAgeing
};

// Lays a report out for paper. The app's lays it out as A4 pages for the
// print preview, from which it prints or saves the PDF; tests record it.
class ReportPrinter {
 public:
  struct Heading {
    QString companyName;
    std::optional<QString> logo;  // picture form
  };
  virtual ~ReportPrinter() = default;
  // Completes when the user is done with the document; throws on failure.
  virtual QCoro::Task<void> print(reports::Report report, Heading heading) = 0;
};

struct ReportChoice {
  ReportKind kind = ReportKind::profitAndLoss;
  reports::PeriodKind period = reports::PeriodKind::thisMonth;
  reports::Period custom;  // the range "Custom range" stands for
  QString accountId;       // the ledger's account
  bool operator==(const ReportChoice&) const = default;
};

class ReportsState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state; `files` and `printer`
  // too when given (without them the CSV and print actions say so).
  ReportsState(ScreenContext& context, MockDbService& store, FileDialogs* files, ReportPrinter* printer,
               QObject* parent = nullptr);

  static QList<ReportKind> kinds();
  static QString kindText(ReportKind kind);
  // Whether the report covers a period or stands on the period's last day.
  static bool isAsOf(ReportKind kind);

  [[nodiscard]] const ReportChoice& choice() const { return choice_; }
  void setKind(ReportKind kind);
  void setPeriodKind(reports::PeriodKind kind);
  // Picks the custom range too.
  void setCustomRange(QDate from, QDate to);
  void setAccount(const QString& accountId);
  [[nodiscard]] reports::Period period() const;
  // The company's accounts for the ledger's choice: id and "code name".
  [[nodiscard]] QList<std::pair<QString, QString>> accountChoices() const;

  // None until the first one is worked out; then the latest, also while a
  // newer one is on its way.
  [[nodiscard]] const std::optional<reports::Report>& report() const { return report_; }
  [[nodiscard]] bool isComputing() const { return computing_; }
  // Finishes once the latest report is in (for tests and benchmarks).
  [[nodiscard]] QFuture<void> computed() const { return computed_; }

  QCoro::Task<> _saveCsv();
  QCoro::Task<> _print();

  // The choices kept for the run, per company; tests start afresh.
  static void forgetChoices();

 Q_SIGNALS:
  void choiceChanged();
  void reportChanged();
  void computingChanged(bool computing);

 private:
  void choose(ReportChoice choice);
  void refresh();

  ScreenContext& context_;
  MockDbService& store_;
  FileDialogs* files_;
  ReportPrinter* printer_;
  ReportChoice choice_;
  std::optional<reports::Report> report_;
  bool computing_ = false;
  int round_ = 0;
  QFuture<void> computed_;
};

}  // namespace venquil
