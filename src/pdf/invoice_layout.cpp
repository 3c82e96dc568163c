/*
 * Builds an invoice's pages as positioned drawing operations, going through the whole set of
 * sections once per copy label. layoutInvoice makes a short-lived InvoiceLayout and calls run,
 * which hands the sections to one shared Flow from top to bottom and then collects the pages. The
 * header, info and address sections are composed as Blocks, mostly from Stacks, and returned to
 * run for placing. The item table and the footer place their own pieces, because their content may
 * spread over several pages. The calls in run must keep their order, since the Flow only moves
 * downwards.
 */
#include "pdf/invoice_layout.h"

#include "core/date_time.h"
#include "core/number_text.h"
#include "models/invoice_number.h"
#include "pdf/layout.h"
#include "pdf/pdf_settings.h"

namespace venquil::pdf {
namespace {

// The colours must stay above the styles, which read them while these constants are initialised
// from top to bottom.
const QColor kGrey(0x61, 0x61, 0x61);
const QColor kRule(0xBD, 0xBD, 0xBD);

// Sizes are in page points. Heights and line breaks are measured from these styles, so a larger
// size makes its section taller and can push it onto another page.
const TextStyle kFrom{10, Face::Bold, kGrey};
const TextStyle kCompanyName{18, Face::Bold, Qt::black};
const TextStyle kCompanyLine{10, Face::Regular, kGrey};
const TextStyle kInvoiceTitle{36, Face::Bold, QColor(0x15, 0x65, 0xC0)};
const TextStyle kCopyLabel{10, Face::Bold, QColor(0x42, 0x42, 0x42)};
const TextStyle kInfoLabel{10, Face::Regular, kGrey};
const TextStyle kInfoValue{10, Face::Bold, Qt::black};
const TextStyle kBoxTitle{10, Face::Regular, kGrey};
const TextStyle kCustomerName{12, Face::Bold, Qt::black};
const TextStyle kBoxLine{10, Face::Regular, kGrey};
const TextStyle kBoxTaxId{10, Face::Bold, Qt::black};
const TextStyle kTermsTitle{12, Face::Bold, Qt::black};
const TextStyle kTermsText{10, Face::Regular, kGrey};
const TextStyle kSummary{10, Face::Regular, Qt::black};
const TextStyle kSummaryBold{10, Face::Bold, Qt::black};
const TextStyle kCredit{10, Face::Italic, QColor(0x75, 0x75, 0x75)};

constexpr qreal kSectionGap = 20;

// Adds the edges of `r` as separate rules and leaves the block's size alone. Passing false for
// `left` omits the edge that the box to the left has already drawn, so a shared border is not
// drawn twice.
void outline(Block& b, const QRectF& r, const QColor& color, bool left = true) {
  // Lines sit half inside the box, so neighbouring boxes share one line.
  b.ops.emplace_back(Rule{QLineF(r.topLeft(), r.topRight()), color});
  b.ops.emplace_back(Rule{QLineF(r.topRight(), r.bottomRight()), color});
  b.ops.emplace_back(Rule{QLineF(r.bottomLeft(), r.bottomRight()), color});
  if (left) b.ops.emplace_back(Rule{QLineF(r.topLeft(), r.bottomLeft()), color});
}

// Serves a single layout: the sections share flow_, whose position tells how far down the page
// they have come, and measure_, whose cached metrics carry over from copy to copy.
class InvoiceLayout {
 public:
  InvoiceLayout(const Invoice& invoice, const InvoiceValues& values, const QImage& logo, const FontSet& fonts)
      : invoice_(invoice), values_(values), logo_(logo), measure_(fonts), width_(flow_.contentWidth()) {}

  // Copies differ only in the label given to the header. The newPage at the start keeps two copies
  // off the same page; an empty list gives a document without pages.
  Document run(const QStringList& copies) {
    for (const QString& copy : copies) {
      flow_.newPage();
      flow_.place(header(copy), "The invoice header");
      flow_.gap(kSectionGap);
      flow_.place(infoBlock(), "The info block");
      flow_.gap(kSectionGap);
      flow_.place(addresses(), "The address block");
      flow_.gap(kSectionGap);
      itemTable();
      flow_.gap(kSectionGap);
      footer();
    }
    return flow_.finish();
  }

 private:
  Block header(const QString& copy) {
    // The right column is as wide as its widest part; the left one takes
    // the rest, less a little air between them.
    const QString label = copy.toUpper();
    // The 16 is 8 points of padding on either side of the label, which is why its text starts at x
    // = 8 below.
    const qreal labelWidth = measure_.width(kCopyLabel, label) + 16;
    const qreal rightWidth = std::max(measure_.width(kInvoiceTitle, QStringLiteral("INVOICE")), labelWidth);
    Stack right(measure_, rightWidth, Qt::AlignRight);
    right.text(QStringLiteral("INVOICE"), kInvoiceTitle);
    right.space(4);
    Block box;
    box.width = labelWidth;
    // Four points above the line and four below, so the baseline lies at 4 plus the ascent.
    box.height = measure_.lineHeight(kCopyLabel) + 8;
    box.ops.emplace_back(Fill{QRectF(0, 0, box.width, box.height), QColor(0xEE, 0xEE, 0xEE), 4});
    box.ops.emplace_back(TextRun{{8, 4 + measure_.ascent(kCopyLabel)}, label, kCopyLabel});
    right.block(box);

    // The floor of 80 keeps this column as wide as the logo's box even when a long copy label
    // takes up nearly the whole row.
    Stack left(measure_, std::max<qreal>(width_ - rightWidth - 16, 80));
    if (!logo_.isNull()) {
      left.picture(logo_, {80, 80});
      left.space(8);
    }
    left.text(QStringLiteral("From:"), kFrom);
    left.space(2);
    left.text(values_.companyName, kCompanyName);
    left.space(4);
    left.text(values_.companyAddress, kCompanyLine);
    if (!values_.companyPhone.isEmpty()) left.text(QStringLiteral("Phone: ") + values_.companyPhone, kCompanyLine);
    if (!values_.companyTaxId.isEmpty()) left.text(QStringLiteral("Tax ID: ") + values_.companyTaxId, kCompanyLine);

    Block row;
    row.width = width_;
    const Block l = left.take();
    const Block r = right.take();
    row.add(l, {0, 0});
    row.add(r, {width_ - rightWidth, 0});
    // Block::add does not change the size of the block it adds to, so the row's height has to be
    // set here, from the taller column.
    row.height = std::max(l.height, r.height);
    return row;
  }

  // Sets labels and values side by side in the left half of the page. A row whose text is h high
  // takes h + 4, so four such rows plus 8 points at the top and bottom make a band of 4h + 32.
  Block infoBlock() {
    const qreal half = width_ / 2;
    const qreal labelColumn = 80;
    Block band;
    band.width = width_;
    qreal y = 8;
    // The fallbacks cover absent values only: terms that are present but empty are printed as they
    // are. An invoice without a due date shows its own date as the due date.
    const QString rows[4][2] = {
        {QStringLiteral("Invoice#"), invoiceDisplayNumber(invoice_)},
        {QStringLiteral("Invoice Date"), documentDate(invoice_.date())},
        {QStringLiteral("Terms"), invoice_.terms().value_or(QStringLiteral("Due on Receipt"))},
        {QStringLiteral("Due Date"), documentDate(invoice_.dueDate().value_or(invoice_.date()))},
    };
    for (const auto& [label, value] : rows) {
      Stack l(measure_, labelColumn);
      l.text(label, kInfoLabel);
      Stack v(measure_, half - labelColumn);
      v.text(value, kInfoValue);
      y += 2;
      band.add(l.take(), {0, y});
      // take() moves the operations out, but a moved Block keeps its plain numbers, so l.height()
      // still holds here. Stepping by the taller side keeps a wrapped value from running into the
      // next row.
      const qreal h = std::max(l.height(), v.height());
      band.add(v.take(), {labelColumn, y});
      y += h + 2;
    }
    band.height = y + 8;
    band.ops.emplace_back(Rule{QLineF(0, 0, width_, 0), kRule});
    band.ops.emplace_back(Rule{QLineF(0, band.height, width_, band.height), kRule});
    return band;
  }

  // The text is 16 points narrower than the box because addresses() sets it 8 points in from the
  // edge. `address` is tested for presence only, so the caller must turn an empty one into none,
  // or a blank line would be printed.
  Block addressBox(const QString& title, const std::optional<QString>& address, qreal width) {
    Stack s(measure_, width - 16);
    s.text(title, kBoxTitle);
    s.space(4);
    s.text(invoice_.customerName(), kCustomerName);
    if (address) s.text(*address, kBoxLine);
    if (!values_.customerPhone.isEmpty()) s.text(QStringLiteral("Phone: ") + values_.customerPhone, kBoxLine);
    if (!values_.customerEmail.isEmpty()) s.text(QStringLiteral("Email: ") + values_.customerEmail, kBoxLine);
    if (!values_.customerTaxId.isEmpty()) s.text(QStringLiteral("GST/Tax ID: ") + values_.customerTaxId, kBoxTaxId);
    return s.take();
  }

  Block addresses() {
    const qreal half = width_ / 2;
    const auto nonEmpty = [](const std::optional<QString>& t) -> std::optional<QString> {
      return t && !t->isEmpty() ? t : std::nullopt;
    };
    const auto billTo = nonEmpty(invoice_.billToAddress());
    auto shipTo = nonEmpty(invoice_.shipToAddress());
    // If neither address has any text, both boxes still show the customer's name and contact
    // lines.
    if (!shipTo) shipTo = billTo;
    const Block bill = addressBox(QStringLiteral("Bill To"), billTo, half);
    const Block ship = addressBox(QStringLiteral("Ship To"), shipTo, half);
    // Both boxes as tall as the taller, so they read as one band.
    Block row;
    row.width = width_;
    row.height = std::max(bill.height, ship.height) + 16;
    row.add(bill, {8, 8});
    row.add(ship, {half + 8, 8});
    outline(row, QRectF(0, 0, half, row.height), kRule);
    outline(row, QRectF(half, 0, half, row.height), kRule, false);
    return row;
  }

  // Column weights are shares of their sum, 10.5, so the description gets 4 / 10.5, about 38
  // percent of the width. Rows go straight into flow_, which may open new pages as they arrive.
  void itemTable() {
    Table table(flow_, measure_,
                {{QStringLiteral("#"), 1, Qt::AlignLeft},
                 {QStringLiteral("Item & Description"), 4, Qt::AlignLeft},
                 {QStringLiteral("Qty"), 1.5, Qt::AlignRight},
                 {QStringLiteral("Rate"), 2, Qt::AlignRight},
                 {QStringLiteral("Amount"), 2, Qt::AlignRight}});
    const QString& symbol = values_.currencySymbol;
    int position = 0;
    for (const InvoiceItem& item : invoice_.items()) {
      QString name = item.name();
      if (!item.sku().isEmpty()) name += QStringLiteral(" [") + item.sku() + u']';
      // The line break puts the description beneath the name within the same cell. The amount
      // comes from the unrounded product, the same one documentTotals adds up.
      table.addRow({QString::number(++position), name + u'\n' + item.description(), moneyText(item.qty(), QString()),
                    moneyText(item.rate(), symbol), moneyText(item.qty() * item.rate(), symbol)});
    }
    table.finish();
  }

  // Places the terms in the left two thirds and the totals box in the right third as one row, so
  // the pair moves to a new page together. Only terms too tall for a whole page are taken out of
  // that row.
  void footer() {
    const qreal leftWidth = width_ * 2 / 3;
    const qreal boxWidth = width_ - leftWidth;
    const qreal termsWidth = leftWidth - 16;
    Stack terms(measure_, termsWidth);
    terms.space(20);
    terms.text(QStringLiteral("Terms & Conditions"), kTermsTitle);
    terms.space(4);
    // Wrapped ahead of time to learn the height; the same lines are placed one by one further down
    // if the terms have to flow.
    const QStringList termLines = measure_.wrap(kTermsText, values_.termsAndConditions, termsWidth);
    // Terms longer than a page follow the summary line by line, so none is
    // cut off at a page's foot.
    const qreal termsHeight = terms.height() + termLines.size() * measure_.lineHeight(kTermsText);
    const bool flowTerms = termsHeight > flow_.contentHeight();
    if (!flowTerms) terms.text(values_.termsAndConditions, kTermsText);

    const InvoiceTotals totals = documentTotals(invoice_.items());
    const QString& symbol = values_.currencySymbol;
    // What is owed is counted in cents, as the invoices page counts it, so
    // the document and the page never disagree about a paid invoice.
    const std::int64_t totalCents = toCents(totals.total);
    // Comparing before subtracting keeps an overpaid invoice at zero: a total of 10000 with 4000
    // paid leaves 6000, or 60.0 in whole units, while 12000 paid leaves 0.
    const std::int64_t dueCents = totalCents > values_.paidCents ? totalCents - values_.paidCents : 0;
    QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Sub Total"), moneyText(totals.subTotal, symbol)},
        {QStringLiteral("Tax"), moneyText(totals.tax, symbol)},
        {QStringLiteral("Total"), moneyText(totals.total, symbol)},
    };
    rows.append({QStringLiteral("Balance Due"), moneyText(static_cast<double>(dueCents) / 100.0, symbol)});
    // A settled invoice says so under its balance.
    if (values_.paidCents > 0 && dueCents == 0) rows.append({QStringLiteral("Paid in full"), QString()});
    const qreal inner = boxWidth - 16;
    Block box;
    box.width = boxWidth;
    qreal y = 8;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      // Bold goes by position: the sub total and tax are rows 0 and 1, and the rows from Total on
      // are bold. A row inserted above Total would shift the styles.
      const TextStyle& style = i >= 2 ? kSummaryBold : kSummary;
      if (i > 0) y += 4;
      const qreal ascent = measure_.ascent(style);
      box.ops.emplace_back(TextRun{{8, y + ascent}, rows[i].first, style});
      // Subtracting the measured width makes the amount end 8 points short of the box's right
      // edge. These runs bypass Stack, so they do not wrap.
      box.ops.emplace_back(
          TextRun{{8 + inner - measure_.width(style, rows[i].second), y + ascent}, rows[i].second, style});
      y += measure_.lineHeight(style);
    }
    box.height = y + 8;
    outline(box, QRectF(0, 0, box.width, box.height), Qt::black);

    Block row;
    row.width = width_;
    const Block t = terms.take();
    row.add(t, {0, 0});
    row.add(box, {leftWidth, 0});
    row.height = std::max(t.height, box.height);
    flow_.place(row, "The totals block");
    if (flowTerms) {
      // Giving each line its own block lets the flow break between lines; they keep the width of
      // the left column.
      for (const QString& line : termLines) {
        Stack one(measure_, termsWidth);
        one.text(line, kTermsText);
        flow_.place(one.take(), "A line of the terms");
      }
    }

    // If the credit line does not fit below this gap, it starts a new page at the top and the gap
    // has no effect there.
    flow_.gap(40);
    Stack credit(measure_, width_, Qt::AlignHCenter);
    credit.text(creditLine(), kCredit);
    flow_.place(credit.take(), "The credit line");
  }

  // These three refer to the caller's objects, which must outlive this one.
  const Invoice& invoice_;
  const InvoiceValues& values_;
  const QImage& logo_;
  TextMeasure measure_;
  // Must stay declared before width_: members are initialised in declaration order, and the
  // constructor reads width_ from flow_.
  Flow flow_;
  qreal width_;
};

}  // namespace

// The macro has to expand to a string literal, since QStringLiteral builds its text at compile
// time.
QString creditLine() { return QStringLiteral("Venquil - ") + QStringLiteral(VENQUIL_MAKER_WEB_ADDRESS); }

Document layoutInvoice(const Invoice& invoice, const InvoiceValues& values, const QImage& logo,
                       const QStringList& copies, const FontSet& fonts) {
  return InvoiceLayout(invoice, values, logo, fonts).run(copies);
}

}  // namespace venquil::pdf
