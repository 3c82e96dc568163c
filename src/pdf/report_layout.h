// A report's pages: the company's logo and name, the report's title and
// period, then its table, whose column headings repeat on every page, the
// report's check and notes, and "Page n of m" at the foot of each page.
#pragma once

#include "pdf/page.h"
#include "reports/report.h"

#include <QImage>

namespace venquil::pdf {

struct ReportHeading {
  QString companyName;
  QImage logo;  // null when there is none
};

// Throws PdfError when a part cannot be laid out.
Document layoutReport(const reports::Report& report, const ReportHeading& heading, const FontSet& fonts);

}  // namespace venquil::pdf
