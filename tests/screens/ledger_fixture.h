// A company with a few accounts in a store over the fakes, signed in, with a
// recording context: what the ledger's state tests start from.
#pragma once

#include <gtest/gtest.h>

#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/test_clock.h"

namespace venquil::test {

// Joins the test framework's fixture with StoreOverFakes, which brings the store and database used
// below. A derived SetUp has to call this one before it adds entries.
class LedgerFixture : public ::testing::Test, public StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentCompany(company);
    logIn(QStringLiteral("owner"));
    // Tests pick accounts by position, so this order matters: 0 is Cash, 1 is Bank and 2 is Sales.
    for (const Account& account : {cash, bank, sales})
      await(store.addAccount(account));
    // Forgets the calls made while setting up, so that a test reading them sees its own.
    database.calls.clear();
  }

  void logIn(const QString& role) {
    // Can be called again in the middle of a test: it replaces the current member by one with the
    // same id and another role.
    store.setCurrentStaff(Staff({.id = QStringLiteral("s1"), .companyId = company.id(), .role = role}));
  }

  static Account account(const QString& id, const QString& code, const QString& name, AccountType type) {
    // The company id is written out because a static function cannot read the company member; it
    // has to equal that member's id.
    return Account({.id = id, .code = code, .name = name, .type = type, .companyId = QStringLiteral("c1")});
  }

  static JournalLine line(const QString& accountId, std::int64_t debit, std::int64_t credit) {
    // "Name of a1" differs from the account's own name, "Cash", so a test can tell which of the
    // two is shown.
    return JournalLine({.accountId = accountId,
                        .accountName = QStringLiteral("Name of ") + accountId,
                        .debitCents = debit,
                        .creditCents = credit});
  }

  JournalEntry entry(const QString& id, const DateTime& date, const QString& description = QStringLiteral("Sale")) {
    // The lines balance: 2500 cents debited to a1 and 2500 credited to a3.
    return JournalEntry({.id = id,
                         .companyId = company.id(),
                         .date = date,
                         .description = description,
                         .lines = {line(QStringLiteral("a1"), 2500, 0), line(QStringLiteral("a3"), 0, 2500)}});
  }

  TestClock clock{1'700'000'000'000};
  Company company{{.id = QStringLiteral("c1"), .name = QStringLiteral("Acme"), .currencySymbol = QStringLiteral("€")}};
  Account cash = account(QStringLiteral("a1"), QStringLiteral("1000"), QStringLiteral("Cash"), AccountType::asset);
  Account bank = account(QStringLiteral("a2"), QStringLiteral("1010"), QStringLiteral("Bank"), AccountType::asset);
  Account sales = account(QStringLiteral("a3"), QStringLiteral("4000"), QStringLiteral("Sales"), AccountType::revenue);
  RecordingContext context;
};

}  // namespace venquil::test
