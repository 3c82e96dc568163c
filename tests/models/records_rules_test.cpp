/*
 * Checks rules that the record classes work out from their stored fields: the role behind a role
 * text, what copyWith keeps, when a journal entry balances, and how enumeration values print. The
 * tests build their records in place or take the sample from the fixtures, and compare results by
 * value. They share no mutable state, so they can run alone or in any order.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace venquil {
namespace {

TEST(Staff, RoleTextGivesTheDerivedRole) {
  struct Case {
    const char* role;
    StaffRole expected;
  };
  // The match ignores case but takes the whole text: " admin" with its leading space and
  // "administrator" both fall to staff, as do the empty text and unknown words such as "manager".
  const Case cases[] = {
      {"owner", StaffRole::owner},   {"Owner", StaffRole::owner},   {"OWNER", StaffRole::owner},
      {"admin", StaffRole::admin},   {"ADMIN", StaffRole::admin},   {"aDmIn", StaffRole::admin},
      {"manager", StaffRole::staff}, {"Manager", StaffRole::staff}, {"Staff", StaffRole::staff},
      {"", StaffRole::staff},        {" admin", StaffRole::staff},  {"administrator", StaffRole::staff},
  };
  for (const Case& c : cases) {
    const Staff staff({.role = QString::fromLatin1(c.role)});
    EXPECT_EQ(staff.staffRole(), c.expected) << c.role;
    EXPECT_EQ(staff.isOwnerOrAdmin(), c.expected != StaffRole::staff) << c.role;
  }
  EXPECT_EQ(Staff().staffRole(), StaffRole::staff);
}

TEST(Staff, CopyWithChangesOnlyWhatIsGiven) {
  const Staff original = test::sampleStaff();
  const Staff newPin = original.copyWith({.pin = QStringLiteral("9999")});
  // Comparing the full set of fields, not just the pin, also catches a copy that disturbs a field
  // nobody asked to change.
  auto expected = original.fields();
  expected.pin = QStringLiteral("9999");
  EXPECT_EQ(newPin.fields(), expected);

  // None keeps the stored value: copyWith can never clear a field.
  EXPECT_EQ(original.copyWith({.phone = std::nullopt}), original);
  EXPECT_EQ(original.copyWith({}), original);

  const Staff all = original.copyWith({.name = QStringLiteral("N"),
                                       .pin = QStringLiteral("P"),
                                       .profilePicturePath = QStringLiteral("base64:AA=="),
                                       .phone = QStringLiteral("1"),
                                       .dob = QStringLiteral("2000-01-01"),
                                       .timezone = QStringLiteral("UTC")});
  // These four were not passed in, so they must come through from the original.
  EXPECT_EQ(all.id(), original.id());
  EXPECT_EQ(all.companyId(), original.companyId());
  EXPECT_EQ(all.role(), original.role());
  EXPECT_EQ(all.ownerUid(), original.ownerUid());
  EXPECT_EQ(all.name(), QStringLiteral("N"));
  EXPECT_EQ(all.dob(), QStringLiteral("2000-01-01"));
  EXPECT_EQ(all.timezone(), QStringLiteral("UTC"));
  EXPECT_EQ(original.name(), QStringLiteral("Ana Lima"));  // the original is untouched
}

TEST(JournalEntry, BalancedWhenDebitsEqualCreditsExactly) {
  const auto entry = [](std::initializer_list<std::pair<std::int64_t, std::int64_t>> amounts) {
    QList<JournalLine> lines;
    for (const auto& [debit, credit] : amounts)
      lines.append(JournalLine({.debitCents = debit, .creditCents = credit}));
    return JournalEntry({.lines = lines});
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // With no lines both sums are zero, so an empty entry counts as balanced.
  EXPECT_TRUE(entry({}).isBalanced());
  EXPECT_TRUE(entry({{0, 0}, {0, 0}}).isBalanced());
  EXPECT_TRUE(entry({{1000, 0}, {0, 1000}}).isBalanced());
  EXPECT_FALSE(entry({{1000, 0}, {0, 999}}).isBalanced());
  EXPECT_TRUE(entry({{500, 0}, {500, 0}, {0, 1000}}).isBalanced());
  // Sums past the 64-bit range must not wrap into a false balance.
  EXPECT_FALSE(entry({{kMax, 0}, {kMax, 0}, {0, -2}}).isBalanced());
  EXPECT_TRUE(entry({{kMax, 0}, {kMax, 0}, {0, kMax}, {0, kMax}}).isBalanced());
}

TEST(Enumerations, PrintedFormsNameTheEnumeration) {
  EXPECT_EQ(toString(AccountType::asset), QStringLiteral("AccountType.asset"));
  EXPECT_EQ(toString(AccountType::expense), QStringLiteral("AccountType.expense"));
  // accountTypeName gives the bare value, while toString puts the enumeration's name and a dot
  // before it.
  EXPECT_EQ(accountTypeName(AccountType::liability), QStringLiteral("liability"));
  EXPECT_EQ(toString(StaffRole::owner), QStringLiteral("StaffRole.owner"));
  EXPECT_EQ(toString(StaffRole::admin), QStringLiteral("StaffRole.admin"));
  EXPECT_EQ(toString(StaffRole::staff), QStringLiteral("StaffRole.staff"));
}

}  // namespace
}  // namespace venquil
