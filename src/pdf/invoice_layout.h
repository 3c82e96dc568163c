// The invoice's pages: for each copy a section that starts on a new page
// with the header, the info block, the address boxes, the item table and the
// footer.
#pragma once

#include "models/invoice.h"
#include "pdf/invoice_values.h"
#include "pdf/page.h"

#include <QImage>
#include <QStringList>

namespace venquil::pdf {

// "Venquil - " and the maker's web address fixed when the program is built.
QString creditLine();

// `logo` is null when there is none. Throws PdfError when a part cannot be
// laid out.
Document layoutInvoice(const Invoice& invoice, const InvoiceValues& values, const QImage& logo,
                       const QStringList& copies, const FontSet& fonts);

}  // namespace venquil::pdf
