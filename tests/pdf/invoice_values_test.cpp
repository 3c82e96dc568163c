/*
 * Checks where the values printed on an invoice come from, how its totals are calculated and which
 * copy labels a choice gives. The invoice and company builders return clashing texts for the same
 * company, "Old ..." against "New ...", so a resolved value shows which source supplied it. The
 * company cases are table driven: each starts from fresh builders, alters the inputs, alters an
 * all-company result in the same way and compares the whole struct. Customer lines, totals and
 * labels have tests of their own with fixed inputs.
 */
#include "pdf/invoice_values.h"

#include <gtest/gtest.h>

namespace venquil::pdf {
namespace {

Invoice::Fields snapshots() {
  Invoice::Fields f;
  f.id = QStringLiteral("inv1");
  f.companyId = QStringLiteral("c1");
  f.customerName = QStringLiteral("Acme Ltd");
  f.companyNameSnapshot = QStringLiteral("Old Name");
  f.companyAddressSnapshot = QStringLiteral("Old Street");
  f.companyPhoneSnapshot = QStringLiteral("111");
  f.companyTaxIdSnapshot = QStringLiteral("OLD-TAX");
  f.companyLogoPathSnapshot = QStringLiteral("assets/old.png");
  f.companyCurrencySymbolSnapshot = QStringLiteral("£");
  f.companyCustomTermsSnapshot = QStringLiteral("Old terms");
  f.customerEmailSnapshot = QStringLiteral("snap@acme.test");
  f.customerPhoneSnapshot = QStringLiteral("999");
  return f;
}

// The id "c1" matches the invoice's companyId. Each text differs from its snapshot, so a mix-up of
// the two sources cannot pass unnoticed.
Company::Fields company() {
  Company::Fields c;
  c.id = QStringLiteral("c1");
  c.name = QStringLiteral("New Name");
  c.address = QStringLiteral("New Street");
  c.phone = QStringLiteral("222");
  c.taxId = QStringLiteral("NEW-TAX");
  c.logoPath = QStringLiteral("assets/new.png");
  c.currencySymbol = QStringLiteral("€");
  c.customTerms = QStringLiteral("New terms");
  return c;
}

Client client(const QString& companyId, const QString& name, const QString& phone,
              std::optional<QString> taxId = std::nullopt) {
  Client::Fields f;
  f.companyId = companyId;
  f.businessName = name;
  f.phone = phone;
  f.email = phone + QStringLiteral("@mail.test");
  f.gstTaxId = std::move(taxId);
  return Client(f);
}

struct CompanyCase {
  const char* name;
  // The company is passed as an optional so that a case can remove it altogether, not just blank
  // its fields.
  std::function<void(Invoice::Fields&, std::optional<Company::Fields>&)> change;
  std::function<void(InvoiceValues&)> expect;  // changes to the all-company result
};

TEST(InvoiceValuesTest, CompanyValuesWinOverSnapshotsAndPresentMeansNotAbsent) {
  // The customer members stay at their defaults because the loop below passes no clients.
  const auto base = [] {
    InvoiceValues v;
    v.companyName = QStringLiteral("New Name");
    v.companyAddress = QStringLiteral("New Street");
    v.companyPhone = QStringLiteral("222");
    v.companyTaxId = QStringLiteral("NEW-TAX");
    v.logo = QStringLiteral("assets/new.png");
    v.currencySymbol = QStringLiteral("€");
    v.termsAndConditions = QStringLiteral("New terms");
    return v;
  };
  const std::vector<CompanyCase> cases = {
      {"company has everything", [](auto&, auto&) {}, [](InvoiceValues&) {}},
      {"absent company fields fall back to the snapshots",
       [](auto&, auto& c) {
         // Name, currency symbol and terms are left alone, so the expected result mixes new and
         // old values: fallback is decided field by field.
         c->address.reset();
         c->phone.reset();
         c->taxId.reset();
         c->logoPath.reset();
       },
       [](InvoiceValues& v) {
         v.companyAddress = QStringLiteral("Old Street");
         v.companyPhone = QStringLiteral("111");
         v.companyTaxId = QStringLiteral("OLD-TAX");
         v.logo = QStringLiteral("assets/old.png");
       }},
      {"empty company texts are present and kept",
       [](auto&, auto& c) {
         // Assigning QString() leaves the optional engaged with an empty text, unlike reset() in
         // the case above. The snapshot must then not be used.
         c->address = QString();
         c->phone = QString();
         c->taxId = QString();
         c->logoPath = QString();
       },
       [](InvoiceValues& v) {
         v.companyAddress.clear();
         v.companyPhone.clear();
         v.companyTaxId.clear();
         // An engaged but empty logo, which does not compare equal to the disengaged one expected
         // when the path is absent everywhere.
         v.logo = QString();
       }},
      {"absent everywhere is empty and no logo",
       [](auto& i, auto& c) {
         // Both sources have to be reset, since a remaining snapshot would fill the gap. The
         // address then becomes a plain empty string, while the logo stays an absent optional.
         c->address.reset();
         c->logoPath.reset();
         i.companyAddressSnapshot.reset();
         i.companyLogoPathSnapshot.reset();
       },
       [](InvoiceValues& v) {
         v.companyAddress.clear();
         v.logo.reset();
       }},
      {"no current company: every value from the snapshots", [](auto&, auto& c) { c.reset(); },
       [](InvoiceValues& v) {
         // The initialisers are positional and follow the member order of InvoiceValues, so
         // reordering its members changes what this case expects.
         v = InvoiceValues{QStringLiteral("Old Name"),
                           QStringLiteral("Old Street"),
                           QStringLiteral("111"),
                           QStringLiteral("OLD-TAX"),
                           QStringLiteral("assets/old.png"),
                           QStringLiteral("£"),
                           QStringLiteral("Old terms"),
                           {},
                           {},
                           {}};
       }},
      {"cleared company terms fall back to the snapshot", [](auto&, auto& c) { c->customTerms = QString(); },
       [](InvoiceValues& v) { v.termsAndConditions = QStringLiteral("Old terms"); }},
      {"empty terms everywhere give the default text",
       [](auto& i, auto& c) {
         // Terms follow another rule than the other texts: an empty one counts as missing, so the
         // search goes from company to snapshot to the default text.
         c->customTerms = QString();
         i.companyCustomTermsSnapshot = QString();
       },
       [](InvoiceValues& v) { v.termsAndConditions = kDefaultTerms.toString(); }},
      {"absent terms everywhere give the default text",
       [](auto& i, auto& c) {
         c->customTerms.reset();
         i.companyCustomTermsSnapshot.reset();
       },
       [](InvoiceValues& v) { v.termsAndConditions = kDefaultTerms.toString(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice::Fields invoice = snapshots();
    std::optional<Company::Fields> own = company();
    c.change(invoice, own);
    InvoiceValues expected = base();
    c.expect(expected);
    // Built after the change has run, so a case that reset the company reaches the resolver as
    // nullopt.
    const std::optional<Company> current = own ? std::optional<Company>(Company(*own)) : std::nullopt;
    EXPECT_EQ(resolveInvoiceValues(Invoice(invoice), current, {}), expected);
  }
}

TEST(InvoiceValuesTest, CustomerLinesComeFromTheFirstClientWithTheExactNameNeverFromSnapshots) {
  const Company current(company());
  // The order matters. The first two entries are near misses, one in another company and one
  // differing in case, and the last is a full match that must lose to the earlier one.
  const QList<Client> clients = {
      client(QStringLiteral("c2"), QStringLiteral("Acme Ltd"), QStringLiteral("other-company")),
      client(QStringLiteral("c1"), QStringLiteral("acme ltd"), QStringLiteral("wrong-case")),
      client(QStringLiteral("c1"), QStringLiteral("Acme Ltd"), QStringLiteral("first"), QStringLiteral("GST-1")),
      client(QStringLiteral("c1"), QStringLiteral("Acme Ltd"), QStringLiteral("second"), QStringLiteral("GST-2")),
  };
  const InvoiceValues found = resolveInvoiceValues(Invoice(snapshots()), current, clients);
  EXPECT_EQ(found.customerPhone, u"first");
  EXPECT_EQ(found.customerEmail, u"first@mail.test");
  EXPECT_EQ(found.customerTaxId, u"GST-1");

  // Keeps just the two near misses, so nothing matches and the lines must be empty instead of
  // taking the snapshots.
  const InvoiceValues gone = resolveInvoiceValues(Invoice(snapshots()), current, clients.mid(0, 2));
  EXPECT_TRUE(gone.customerPhone.isEmpty() && gone.customerEmail.isEmpty() && gone.customerTaxId.isEmpty());

  // Without a current company there is no client list to consult.
  const InvoiceValues none = resolveInvoiceValues(Invoice(snapshots()), std::nullopt, clients);
  EXPECT_TRUE(none.customerPhone.isEmpty() && none.customerEmail.isEmpty() && none.customerTaxId.isEmpty());
}

TEST(InvoiceValuesTest, TotalsDivideTheRateBeforeMultiplying) {
  // 0.7 x (5 / 100) is just below 0.035 while 0.7 x 5 / 100 is just above:
  // the printed tax must be the former, whatever the editor shows.
  const QList<InvoiceItem> items = {InvoiceItem({.qty = 1, .rate = 0.7, .taxRate = 5}),
                                    InvoiceItem({.qty = 2, .rate = 10, .taxRate = 0})};
  const InvoiceTotals t = documentTotals(items);
  // Compared exactly on purpose: the two orders of calculation differ in the last bits, which a
  // tolerant comparison would hide.
  EXPECT_EQ(t.tax, 0.7 * (5 / 100.0));
  EXPECT_LT(t.tax, 0.035);
  // 1 x 0.7 + 2 x 10 = 20.7, before tax. The second item has a zero rate and adds nothing to the
  // tax.
  EXPECT_DOUBLE_EQ(t.subTotal, 20.7);
  EXPECT_EQ(t.total, t.subTotal + t.tax);
  EXPECT_EQ(documentTotals({}).total, 0.0);
}

TEST(InvoiceValuesTest, CopyChoices) {
  // "Both" is the one choice here that expands, and the order of its labels is checked. Other
  // texts pass through unchanged, and the match is case sensitive, as "both" shows.
  EXPECT_EQ(copyLabels(QStringLiteral("Both")),
            (QStringList{QStringLiteral("Original Copy"), QStringLiteral("Customer Copy")}));
  EXPECT_EQ(copyLabels(QStringLiteral("Customer Copy")), QStringList{QStringLiteral("Customer Copy")});
  EXPECT_EQ(copyLabels(QStringLiteral("both")), QStringList{QStringLiteral("both")});
}

}  // namespace
}  // namespace venquil::pdf
