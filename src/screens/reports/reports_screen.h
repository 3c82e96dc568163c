#pragma once
// The reports page: the report and period choices above the report's table,
// its check and notes below, and in the title bar CSV and print/PDF.
#include <QAbstractTableModel>
#include <QWidget>
#include <memory>

#include "screens/reports/reports_state.h"

class QTableView;

namespace venquil::ui {
class Button;
class DropDown;
class IconButton;
class Label;
}  // namespace venquil::ui

namespace venquil {

// The rows of a report as a table: headings and totals bold, bad data in
// the error colour, amounts to the right.
class ReportTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setReport(const reports::Report& report);
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<reports::Column> columns_;
  QList<reports::Row> rows_;
};

// Lays a report out as A4 pages and hands them to the print preview the
// app installed, from which the user prints or saves the PDF.
class PdfReportPrinter : public ReportPrinter {
 public:
  QCoro::Task<void> print(reports::Report report, Heading heading) override;
};

class ReportsScreen : public QWidget {
  Q_OBJECT
 public:
  ReportsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files, QWidget* parent = nullptr);

  [[nodiscard]] ReportsState* state() const { return state_; }
  [[nodiscard]] ReportTableModel* model() const { return model_; }
  [[nodiscard]] QTableView* table() const { return table_; }
  [[nodiscard]] ui::DropDown* kindField() const { return kind_; }
  [[nodiscard]] ui::DropDown* periodField() const { return period_; }
  [[nodiscard]] ui::DropDown* accountField() const { return account_; }
  [[nodiscard]] ui::IconButton* csvButton() const { return csv_; }
  [[nodiscard]] ui::IconButton* printButton() const { return print_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showChoice();
  void showReport();
  void pickDate(bool from);
  void resizeColumns();

  std::unique_ptr<PdfReportPrinter> printer_;
  ReportsState* state_;
  ReportTableModel* model_;
  QTableView* table_;
  ui::DropDown* kind_;
  ui::DropDown* period_;
  ui::DropDown* account_;
  ui::Button* from_;
  ui::Button* to_;
  ui::IconButton* csv_;
  ui::IconButton* print_;
  ui::Label* title_;
  ui::Label* check_;
  ui::Label* notes_;
  ui::Label* working_;
};

}  // namespace venquil
