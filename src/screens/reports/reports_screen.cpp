/*
 * Builds the reports page over ReportsState, paints its table and turns a report into a printable
 * PDF. What the user picks goes to the state, and the state's signals come back to showChoice and
 * showReport, which copy its values into the widgets, so the state decides what is shown.
 * showReport fills ReportTableModel, which answers text, alignment, font and colours for a cell,
 * and the delegate and header paint from those answers. The page owns the PdfReportPrinter and
 * hands it to the state, which calls it when the user prints.
 */
#include "screens/reports/reports_screen.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "pdf/fonts.h"
#include "pdf/report_layout.h"
#include "services/invoice_pdf_service.h"
#include "ui/buttons.h"
#include "ui/date_picker.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/style.h"
#include "ui/text_styles.h"

namespace venquil {

// ---- the table ----

void ReportTableModel::setReport(const reports::Report& report) {
  // A new report can change both the columns and the rows, so the model is reset as a whole. Both
  // lists must be replaced between the two calls, or the view could ask for cells by a shape that
  // no longer fits. A reset also drops the view's selection.
  beginResetModel();
  columns_ = report.columns;
  rows_ = report.rows;
  endResetModel();
}

// A valid parent asks for the children of a cell. A flat table has none, so the answer must be 0
// there and in columnCount.
int ReportTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
  // Bounds are checked against both lists, because at() below asserts on an index out of range.
  if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return {};
  const reports::Row& row = rows_.at(index.row());
  const reports::ColumnKind kind = columns_.at(index.column()).kind;
  switch (role) {
    case Qt::DisplayRole:
      // A row may hold fewer cells than there are columns. value() then gives a default cell where
      // at() would assert.
      return reports::displayText(row.cells.value(index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          Qt::AlignVCenter |
          (kind == reports::ColumnKind::amount || kind == reports::ColumnKind::count ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole: {
      QFont font = ui::fontFor(ui::typography().bodyMedium);
      // Bold is the rule and the two plain styles are the exceptions, so a row style added later
      // comes out bold unless it is named here.
      if (row.style != reports::RowStyle::line && row.style != reports::RowStyle::flagged) font.setBold(true);
      return font;
    }
    case Qt::ForegroundRole: {
      // A flagged row is in the error colour throughout; in other rows only negative money is. A
      // cell of -1250 cents turns to the error colour, while 0 cents keeps the normal one. get_if
      // gives null for a cell that holds something other than money, so such cells fall through to
      // the normal colour.
      if (row.style == reports::RowStyle::flagged) return ui::colors().error;
      const reports::Cell cell = row.cells.value(index.column());
      const auto* money = std::get_if<reports::Money>(&cell);
      if (money && money->cents < 0) return ui::colors().error;
      return ui::colors().onSurface;
    }
    case Qt::BackgroundRole:
      // The tints are translucent, with totals stronger than headings. Plain lines return an
      // invalid variant, which the delegate takes to mean that there is nothing to fill.
      if (row.style == reports::RowStyle::total) return ui::withAlpha(ui::colors().primaryContainer, 0.5);
      if (row.style == reports::RowStyle::heading) return ui::withAlpha(ui::colors().primaryContainer, 0.25);
      if (row.style == reports::RowStyle::flagged) return ui::withAlpha(ui::colors().errorContainer, 0.5);
      return {};
    default:
      return {};
  }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return columns_.at(section).header;
  if (role == Qt::TextAlignmentRole) {
    // The same test as in data(), so that a heading sits on the same side as the figures under it.
    // Change both together.
    const reports::ColumnKind kind = columns_.at(section).kind;
    return QVariant::fromValue(
        Qt::AlignVCenter |
        (kind == reports::ColumnKind::amount || kind == reports::ColumnKind::count ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

namespace {

// Room between a cell's edge and its text, so that columns read apart
// without grid lines.
constexpr int kCellPadding = 10;

Qt::Alignment alignmentOf(const QVariant& value) {
  // A model that gives no alignment gets left and vertically centred.
  return value.isValid() ? Qt::Alignment(value.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
}

// Column headings in the theme's colours rather than the platform's raised
// buttons: small grey labels over a hairline, padded like the cells below.
class ReportHeader : public QHeaderView {
 public:
  ReportHeader() : QHeaderView(Qt::Horizontal) {
    // Nothing is connected to a click on a heading, so sections do not react as buttons would.
    setSectionsClickable(false);
    setHighlightSections(false);
    ui::followTheme(viewport());
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    // The section is painted completely here and the base class is not called, so the platform's
    // own look does not show through. The hairline uses rect.bottom(), which is the last pixel row
    // inside the rectangle: for a section 36 high starting at 0 it is drawn at 35.
    if (!rect.isValid()) return;
    const ui::ColorScheme& colors = ui::colors();
    p->fillRect(rect, colors.surfaceContainer);
    p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colors.outlineVariant);
    const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const Qt::Alignment align = alignmentOf(model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole));
    ui::paintText(*p, QRectF(rect.adjusted(kCellPadding, 0, -kCellPadding, 0)), static_cast<int>(align), text,
                  ui::text::fieldLabel.textStyle(), colors.onSurfaceVariant);
  }

  QSize sectionSizeFromContents(int logicalIndex) const override {
    // The width still follows the heading's text; only the height is fixed.
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    size.setHeight(36);
    return size;
  }
};

// A cell: the row's fill edge to edge, the text padded in from both sides.
class ReportCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The order matters: the row's fill first, then the selection over it, then the text. The
    // selection is a layer of its own, so it is added to a total's or flagged row's tint and does
    // not replace it.
    const QVariant fill = index.data(Qt::BackgroundRole);
    if (fill.isValid()) p->fillRect(option.rect, fill.value<QColor>());
    if (option.state & QStyle::State_Selected) {
      p->fillRect(option.rect, ui::withAlpha(ui::colors().onSurface, ui::state_opacity::pressed));
    }
    const QVariant font = index.data(Qt::FontRole);
    const QVariant color = index.data(Qt::ForegroundRole);
    // The view uses one painter for many cells, so the font and pen set here must not leak into
    // the next one.
    p->save();
    p->setFont(font.isValid() ? font.value<QFont>() : option.font);
    p->setPen(color.isValid() ? color.value<QColor>() : ui::colors().onSurface);
    const QRect inner = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    // The font is already set on the painter, so a bold total is measured in bold. In a column 100
    // wide the text gets 80, and what does not fit ends in an ellipsis.
    const QString text =
        p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width());
    p->drawText(inner, static_cast<int>(alignmentOf(index.data(Qt::TextAlignmentRole))), text);
    p->restore();
  }
};

}  // namespace

// ---- printing ----

QCoro::Task<void> PdfReportPrinter::print(reports::Report report, Heading heading) {
  // Having no print service is found out before any layout work is done, and is reported by
  // throwing, as ReportPrinter asks. The report and heading are taken by value, so they live in
  // the coroutine's frame and stay valid while the logo loads.
  PrintHandOver* printer = InvoicePdfService::printHandOver();
  if (printer == nullptr) throw pdf::PdfError("No print service is available.");
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  QCoro::Task<QImage> loading = InvoicePdfService::loadLogo(heading.logo);
  const QImage logo = co_await std::move(loading);
  // The document is shared because the job's paint function needs it as well as this coroutine.
  // That function holds its own reference and its own copy of the fonts, so it does not depend on
  // this frame.
  auto document = std::make_shared<const pdf::Document>(
      pdf::layoutReport(report, {.companyName = heading.companyName, .logo = logo}, fonts));
  PrintJob job;
  // The file name is the title up to its first colon, with spaces as underscores: "Account Ledger:
  // Cash" gives "Account_Ledger.pdf". simplified() runs before the replacement so that stray or
  // double spaces do not become underscores.
  job.name = report.title.section(u':', 0, 0).simplified().replace(u' ', u'_') + QStringLiteral(".pdf");
  job.pdf = pdf::writePdf(*document, fonts, report.title);
  job.pageCount = static_cast<int>(document->pages.size());
  job.paint = [document, fonts](QPagedPaintDevice& device) { pdf::paintDocument(*document, fonts, device); };
  // Awaiting the hand-over keeps this task open until the printing task ends, and a failure in it
  // reaches the caller as an exception.
  QCoro::Task<void> printing = printer->layoutAndPrint(std::move(job));
  co_await std::move(printing);
}

// ---- the page ----

namespace {
// The C locale gives English month names whatever the system's language, as in "5 Mar 2024",
// matching the page's English text.
QString dayText(QDate day) { return QLocale::c().toString(day, QStringLiteral("d MMM yyyy")); }
}  // namespace

ReportsScreen::ReportsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files, QWidget* parent)
    : QWidget(parent), printer_(std::make_unique<PdfReportPrinter>()) {
  // The state must exist before the widgets are connected, since it is the receiver of many
  // connections below. It starts its first computation in its own constructor, before anything
  // here listens, which is why the constructor ends by calling showChoice and showReport itself.
  state_ = new ReportsState(context, store, files, printer_.get(), this);
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);

  auto* bar = new ui::TitleBar(QStringLiteral("Reports"));
  bar->setStyle(ui::TitleBarStyle::elevated);
  bar->setBackButton(true);
  connect(bar, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  csv_ = bar->addIconAction(ui::Icon::download, QStringLiteral("Save as CSV"));
  connect(csv_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ReportsState::_saveCsv); });
  print_ = bar->addIconAction(ui::Icon::pictureAsPdf, QStringLiteral("Print, preview or save as PDF"));
  connect(print_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ReportsState::_print); });
  scaffold->setTitleBar(bar);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);

  auto* choices = new QHBoxLayout;
  choices->setSpacing(12);
  kind_ = new ui::DropDown(QStringLiteral("Report"));
  QStringList kinds;
  for (ReportKind kind : ReportsState::kinds())
    kinds << ReportsState::kindText(kind);
  kind_->setItems(kinds);
  // The drop-down knows only positions, so an index means a place in kinds(). showChoice finds the
  // position in the same list, and the labels above are built from it too; the three must keep one
  // order. The period drop-down works the same way with periodKinds().
  connect(kind_, &ui::DropDown::activated, state_,
          [this](int index) { state_->setKind(ReportsState::kinds().value(index)); });
  period_ = new ui::DropDown(QStringLiteral("Period"));
  QStringList periods;
  for (reports::PeriodKind kind : reports::periodKinds())
    periods << reports::periodKindText(kind);
  period_->setItems(periods);
  connect(period_, &ui::DropDown::activated, state_,
          [this](int index) { state_->setPeriodKind(reports::periodKinds().value(index)); });
  from_ = new ui::Button(QString(), ui::ButtonKind::outlined);
  to_ = new ui::Button(QString(), ui::ButtonKind::outlined);
  connect(from_, &QAbstractButton::clicked, this, [this] { pickDate(true); });
  connect(to_, &QAbstractButton::clicked, this, [this] { pickDate(false); });
  account_ = new ui::DropDown(QStringLiteral("Account"));
  connect(account_, &ui::DropDown::activated, state_, [this](int index) {
    // The accounts are read afresh, as they may have changed since the drop-down was filled. The
    // index is checked because the list may now be shorter.
    const auto accounts = state_->accountChoices();
    if (index >= 0 && index < accounts.size()) state_->setAccount(accounts.at(index).first);
  });
  // The names stay whole when the ledger's account choice joins the row.
  kind_->setMinimumWidth(210);
  period_->setMinimumWidth(170);
  // Spare width is shared 2 : 2 : 3 between the drop-downs, while the date buttons take no share
  // of it.
  choices->addWidget(kind_, 2);
  choices->addWidget(period_, 2);
  choices->addWidget(from_);
  choices->addWidget(to_);
  choices->addWidget(account_, 3);
  choices->addStretch(0);
  column->addLayout(choices);

  title_ = new ui::Label(QString(), ui::text::sectionHeading);
  column->addWidget(title_);
  working_ = new ui::Label(QStringLiteral("Working out the report\u2026"), ui::text::mutedLine);
  column->addWidget(working_);

  model_ = new ReportTableModel(this);
  table_ = new QTableView;
  table_->setHorizontalHeader(new ReportHeader);
  // A view does not take ownership of its delegate or model, so each is given a parent to delete
  // it. The header does pass to the table.
  table_->setItemDelegate(new ReportCellDelegate(table_));
  table_->setModel(model_);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Every row is one line: fixed heights let 100,000 rows scroll at once.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(30);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setFrameShape(QFrame::NoFrame);
  column->addWidget(table_, 1);

  check_ = new ui::Label(QString(), ui::text::statusLine);
  check_->setWordWrap(true);
  column->addWidget(check_);
  notes_ = new ui::Label(QString(), ui::text::mutedLine);
  notes_->setWordWrap(true);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(notes_);
  scaffold->setBody(body);

  connect(state_, &ReportsState::choiceChanged, this, &ReportsScreen::showChoice);
  connect(state_, &ReportsState::reportChanged, this, &ReportsScreen::showReport);
  // The working line shows only while there is no report at all. During a later recomputation the
  // old report stays in view without it.
  connect(state_, &ReportsState::computingChanged, this,
          [this](bool computing) { working_->setVisible(computing && !state_->report()); });
  // Only busy is looked at here: both actions start only when a report exists, and the state never
  // goes back to having none.
  connect(state_, &ReportsState::busyChanged, this, [this](bool busy) {
    csv_->setEnabled(!busy);
    print_->setEnabled(!busy);
  });
  // The model looks colours up each time it is asked, so a repaint is enough and no reset is
  // needed.
  connect(&ui::Theme::instance(), &ui::Theme::themeChanged, this, [this] { table_->viewport()->update(); });
  showChoice();
  showReport();
}

void ReportsScreen::showChoice() {
  const ReportChoice& choice = state_->choice();
  kind_->setCurrentIndex(static_cast<int>(ReportsState::kinds().indexOf(choice.kind)));
  period_->setCurrentIndex(static_cast<int>(reports::periodKinds().indexOf(choice.period)));
  // The date buttons show only for a custom range, but their texts are set in any case, from the
  // period now in force.
  const bool custom = choice.period == reports::PeriodKind::custom;
  const reports::Period period = state_->period();
  from_->setVisible(custom);
  to_->setVisible(custom);
  from_->setText(QStringLiteral("From ") + dayText(period.from));
  to_->setText(QStringLiteral("To ") + dayText(period.to));
  const bool ledger = choice.kind == ReportKind::accountLedger;
  account_->setVisible(ledger);
  if (ledger) {
    const auto accounts = state_->accountChoices();
    QStringList names;
    // Stays at -1, no selection, when the chosen account is not among the current company's
    // accounts.
    int current = -1;
    for (int i = 0; i < accounts.size(); ++i) {
      names << accounts.at(i).second;
      if (accounts.at(i).first == choice.accountId) current = i;
    }
    account_->setItems(names);
    account_->setCurrentIndex(current);
  }
}

void ReportsScreen::showReport() {
  const std::optional<reports::Report>& report = state_->report();
  working_->setVisible(!report);
  csv_->setEnabled(report.has_value() && !state_->isBusy());
  print_->setEnabled(report.has_value() && !state_->isBusy());
  // Without a report the table keeps its contents and the buttons are off. This is the case only
  // before the first result arrives.
  if (!report) return;
  title_->setText(report->title + QStringLiteral("  \u00b7  ") + report->subtitle);
  model_->setReport(*report);
  // Must follow setReport, because the widths are for the new report's columns.
  resizeColumns();
  check_->setText(report->check);
  check_->setVisible(!report->check.isEmpty());
  // The label is given a member of the colour scheme, not a colour, so the choice is not tied to
  // the theme of the moment.
  check_->setColorRole(report->checkHolds ? &ui::ColorScheme::onSurface : &ui::ColorScheme::error);
  notes_->setText(report->notes.join(u'\n'));
  notes_->setVisible(!report->notes.isEmpty());
}

void ReportsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The columns keep their shares of the width the page now has.
  resizeColumns();
}

void ReportsScreen::resizeColumns() {
  const std::optional<reports::Report>& report = state_->report();
  if (!report) return;
  qreal total = 0;
  for (const reports::Column& column : report->columns)
    total += column.weight;
  // The viewport's width leaves out a visible vertical scroll bar. With weights 1, 3 and 2 in a
  // width of 600 the columns get 100, 300 and 200. Fractions are cut off, so rounding leaves a few
  // pixels free and does not push the columns past the edge.
  const int width = table_->viewport()->width();
  for (int i = 0; i < report->columns.size(); ++i) {
    table_->setColumnWidth(i, static_cast<int>(width * report->columns.at(i).weight / total));
  }
}

void ReportsScreen::pickDate(bool from) {
  const reports::Period period = state_->period();
  // open() returns at once, so the dialog outlives this call. It deletes itself when closed, and
  // also goes when the state is destroyed.
  auto* picker = new ui::DatePickerDialog(from ? period.from : period.to, QDate(2000, 1, 1), QDate(2100, 12, 31), this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  connect(state_, &QObject::destroyed, picker, &QObject::deleteLater);
  connect(picker, &ui::DatePickerDialog::dateChosen, state_, [this, from](QDate day) {
    // The period is read again, since it may have changed while the dialog was open. The other end
    // moves along if needed, so that the range does not run backwards: with 1 to 31 March,
    // choosing 5 April as the start gives 5 April to 5 April.
    const reports::Period now = state_->period();
    if (from) {
      state_->setCustomRange(day, std::max(day, now.to));
    } else {
      state_->setCustomRange(std::min(day, now.from), day);
    }
  });
  picker->open();
}

}  // namespace venquil
