// The company settings on their state: the values it starts from, the save
// and its refusals, the logo and currency held until the save, and the
// deletion's three steps.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "screens/settings/company_settings_state.h"
#include "settings_fixture.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;
using Step = DeleteCompanyState::Step;

// Notes what has happened by the time the router is asked for the start-up page.
class RouterWatch : public test::RecordingContext {
 public:
  // When set, runs before the navigation is recorded, so the callback sees the store, preferences
  // and sign-in just as they are when the router is asked.
  std::function<void()> onReplaceAll;
  QCoro::Task<QVariant> replaceAll(Route route) override {
    // An empty std::function throws when called, so a watch without a callback skips this and
    // records like its base class.
    if (onReplaceAll) onReplaceAll();
    return RecordingContext::replaceAll(std::move(route));
  }
};

class CompanySettingsStateTest : public test::SettingsFixture {
 protected:
  // The context is a parameter so that a test can hand in a RouterWatch. The state gets references
  // and pointers to the fixture's members and to that context, so it has to be destroyed before
  // them.
  std::unique_ptr<CompanySettingsState> screen(ScreenContext& on) {
    return std::make_unique<CompanySettingsState>(on, AuthService(signIn, &google), store, &files);
  }
  std::unique_ptr<CompanySettingsState> screen() { return screen(context); }

  // Needs a current company, since the optional is dereferenced without a check. Use it after
  // open().
  const Company& stored() { return *store.currentCompany(); }

  // The deletion walked to its PIN dialog, the PIN typed and sent.
  DeleteCompanyState* deleteWithPin(CompanySettingsState& state, const QString& pin) {
    // Null without a company or for a member who is not the owner, so this helper suits tests that
    // opened a company as its owner.
    DeleteCompanyState* deletion = state._initiateDeleteCompany();
    EXPECT_NE(deletion, nullptr);
    deletion->proceed();
    // Takes the name from the state itself, so the exact comparison in confirmName() succeeds
    // whatever company is open.
    deletion->typedName()->setText(state.companyName());
    deletion->confirmName();
    EXPECT_EQ(deletion->step(), Step::pin);
    deletion->pin()->setText(pin);
    // This starts the check and returns before the outcome is in. The deletion object goes away
    // when the flow ends, so a caller that lets the event loop run has to keep it in a QPointer.
    deletion->deleteForever();
    return deletion;
  }

  // Currency and symbol are empty, to bring out the USD fallback. Phone, tax id, terms, logo and
  // invoice prefix are not given at all, so tests can tell an unset field from one saved empty.
  Company acme{{.id = QStringLiteral("c1"),
                .name = QStringLiteral("Acme Ltd"),
                .ownerEmail = kAnn,
                .address = QStringLiteral("1 Main St"),
                .currency = QString(),
                .currencySymbol = QString(),
                .ownerUid = QStringLiteral("u-ann")}};
};

TEST_F(CompanySettingsStateTest, StartsFromTheCompanyWithUsdForAMissingCurrency) {
  open(acme);
  auto state = screen();
  ASSERT_TRUE(state->hasCompany());
  EXPECT_EQ(state->name()->text(), u"Acme Ltd");
  EXPECT_EQ(state->address()->text(), u"1 Main St");
  // Fields the company does not have show as empty text.
  EXPECT_EQ(state->phone()->text(), u"");
  EXPECT_EQ(state->taxId()->text(), u"");
  EXPECT_EQ(state->customTerms()->text(), u"");
  // The fallback belongs to the display: the stored currency stays empty until a save, as the
  // currency test checks.
  EXPECT_EQ(state->currencyText(), u"USD - $");
  EXPECT_FALSE(state->logo().has_value());
  EXPECT_TRUE(state->showsDangerZone());
}

TEST_F(CompanySettingsStateTest, WithoutACompanyThereIsNothingToSaveOrDelete) {
  auto state = screen();
  EXPECT_FALSE(state->hasCompany());
  EXPECT_FALSE(state->showsDangerZone());
  // Without a company the save returns before it reaches the database, and it raises no notice
  // either.
  await(state->_saveCompanyDetails());
  EXPECT_EQ(state->_initiateDeleteCompany(), nullptr);
  EXPECT_TRUE(database.calls.isEmpty());
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(CompanySettingsStateTest, APickedCurrencyShowsAtOnceAndIsStoredOnlyBySaving) {
  open(acme);
  auto state = screen();
  // The choice is held in the state. The stored record is still without a currency here, and no
  // database call has been made.
  state->pickCurrency(QStringLiteral("EUR"), QStringLiteral("€"));
  EXPECT_EQ(state->currencyText(), u"EUR - €");
  EXPECT_EQ(stored().currency(), u"");
  EXPECT_TRUE(database.calls.isEmpty());

  // Three spaces are trimmed to an empty text, and the name on the next line loses two spaces at
  // each end.
  state->address()->setText(QStringLiteral("   "));
  state->name()->setText(QStringLiteral("  Acme Europe  "));
  await(state->_saveCompanyDetails());
  EXPECT_EQ(stored().name(), u"Acme Europe");
  EXPECT_EQ(stored().currency(), u"EUR");
  EXPECT_EQ(stored().currencySymbol(), u"€");
  // An emptied field is stored empty, not left out.
  EXPECT_EQ(stored().address(), std::optional<QString>(QString()));
  // The phone was unset and nobody typed in it, yet it too becomes an empty string: the save
  // writes the fields as they show, not just the edited ones.
  EXPECT_EQ(stored().phone(), std::optional<QString>(QString()));
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].message, u"✅ Company settings saved.");
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
  // The fields keep what was typed.
  EXPECT_EQ(state->name()->text(), u"  Acme Europe  ");
}

TEST_F(CompanySettingsStateTest, TheInvoicePrefixStartsAtTheDefaultAndIsStoredOnlyWhenChanged) {
  open(acme);
  auto state = screen();
  // The default is shown for a company that has no prefix of its own.
  EXPECT_EQ(state->invoicePrefix()->text(), u"INV-");
  await(state->_saveCompanyDetails());
  // Left as it was, a company that never chose keeps no prefix of its own.
  EXPECT_EQ(stored().invoicePrefix(), std::nullopt);

  // "INV2026" ends in 6. "ABCDEFGHIJKLM-" has 14 characters, over the limit of 12. The tab in
  // "A\tB-" sits inside the text, where trimming cannot remove it.
  const struct {
    const char* typed;
    const char* refusal;
  } refused[] = {
      {"INV2026", "The invoice number prefix may not end in a digit."},
      {"ABCDEFGHIJKLM-", "The invoice number prefix may be at most 12 characters."},
      {"A\tB-", "The invoice number prefix has a control character."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.typed);
    // Both records are emptied each round, so the checks below speak of this refusal alone and not
    // of the successful save before the loop.
    context.notices.clear();
    database.calls.clear();
    state->invoicePrefix()->setText(QString::fromUtf8(r.typed));
    await(state->_saveCompanyDetails());
    EXPECT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(r.refusal)});
    EXPECT_TRUE(database.calls.isEmpty());
    // A refusal has to end the busy state as well, so that the user can correct the prefix and
    // save again.
    EXPECT_FALSE(state->isBusy());
  }
  // Trimmed to "2026/A-", which is 7 characters long. Digits at the start are fine, because the
  // rule concerns just the last character, here a dash.
  state->invoicePrefix()->setText(QStringLiteral(" 2026/A- "));
  await(state->_saveCompanyDetails());
  EXPECT_EQ(stored().invoicePrefix(), QStringLiteral("2026/A-"));
}

TEST_F(CompanySettingsStateTest, ABlankNameSavesNothingAndSaysNothing) {
  open(acme);
  auto state = screen();
  // Spaces and a tab trim to nothing, which counts as no name. Unlike a bad prefix, it is passed
  // over without a notice.
  state->name()->setText(QStringLiteral(" \t "));
  await(state->_saveCompanyDetails());
  EXPECT_TRUE(database.calls.isEmpty());
  EXPECT_TRUE(context.notices.empty());
  EXPECT_EQ(stored().name(), u"Acme Ltd");
}

TEST_F(CompanySettingsStateTest, AnAdminSeesNoDangerZoneAndIsRefusedTheSave) {
  // The second argument opens the company as the admin instead of the owner.
  open(acme, admin.id());
  auto state = screen();
  EXPECT_FALSE(state->showsDangerZone());
  // Asking for the deletion directly gives null too, so the rule does not rest on the hidden
  // danger zone alone.
  EXPECT_EQ(state->_initiateDeleteCompany(), nullptr);
  // The fields can still be edited by an admin; the refusal comes when saving.
  state->name()->setText(QStringLiteral("Taken Over"));
  await(state->_saveCompanyDetails());
  EXPECT_EQ(stored().name(), u"Acme Ltd");
  EXPECT_EQ(context.noticeTexts(),
            QStringList{QStringLiteral("Unauthorized. Only the Owner can update company settings.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_FALSE(state->isBusy());
}

TEST_F(CompanySettingsStateTest, APickedLogoIsHeldUntilTheSaveAndAFailedPickKeepsTheOldOne) {
  open(acme);
  auto state = screen();
  const QByteArray png = test::redPixelPng();
  // Each pick takes its answer from this queue, so the order of the pushes is the order of the
  // outcomes.
  files.answers.push_back(file(QStringLiteral("logo.png"), png));
  await(state->_pickLogo());
  // The held value is "base64:" followed by the encoded bytes of the picked file, unchanged. The
  // save at the end stores this same text.
  const QString value = QStringLiteral("base64:") + QString::fromLatin1(png.toBase64());
  EXPECT_EQ(state->logo(), std::optional<QString>(value));
  EXPECT_FALSE(stored().logoPath().has_value());

  // Cancelled, not an image, a dialog that fails: the picked logo stays.
  files.answers.push_back(std::nullopt);
  // Cancelling is silent, which is why the three failed picks leave just two notices.
  await(state->_pickLogo());
  files.answers.push_back(file(QStringLiteral("notes.txt"), "just words"));
  await(state->_pickLogo());
  files.failure = QStringLiteral("No file dialog here.");
  await(state->_pickLogo());
  EXPECT_EQ(state->logo(), std::optional<QString>(value));
  EXPECT_EQ(context.noticeTexts(),
            (QStringList{QStringLiteral("Error: notes.txt is not a picture this program can read."),
                         QStringLiteral("Error: No file dialog here.")}));
  // A failed pick is told in the standard style; the error style is for refusals such as the
  // admin's save.
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);

  await(state->_saveCompanyDetails());
  EXPECT_EQ(stored().logoPath(), std::optional<QString>(value));
}

TEST_F(CompanySettingsStateTest, ConfirmIsOfferedOnlyForTheNameExactlyAsStored) {
  // The stored name, the text typed, and whether the two are equal character for character.
  struct Case {
    const char* name;
    const char* typed;
    bool matches;
  };
  // Case and spaces all count, with nothing trimmed or folded: "Acme  Ltd" is stored with two
  // spaces, so one typed space is not enough. A company with an empty name is confirmed by an
  // empty field, while a single space is a mismatch.
  const Case cases[] = {
      {"Acme Ltd", "Acme Ltd", true},
      {"Acme Ltd", "acme ltd", false},
      {"Acme Ltd", "Acme Ltd ", false},
      {"Acme Ltd", " Acme Ltd", false},
      {"Acme Ltd", "AcmeLtd", false},
      {"Acme  Ltd", "Acme Ltd", false},
      {"", "", true},
      {"", " ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.typed);
    store.setCurrentCompany(Company({.id = QStringLiteral("c1"), .name = QString::fromUtf8(c.name)}));
    // The deletion is offered to the owner, so without this member the next call would give null.
    store.setCurrentStaff(owner);
    auto state = screen();
    DeleteCompanyState* deletion = state->_initiateDeleteCompany();
    ASSERT_NE(deletion, nullptr);
    deletion->proceed();
    ASSERT_EQ(deletion->step(), Step::typeName);
    deletion->typedName()->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(deletion->canConfirmName(), c.matches);
    // Called for the mismatches too: the step has to stay at typeName even if something other than
    // an enabled button asks for it.
    deletion->confirmName();
    EXPECT_EQ(deletion->step(), c.matches ? Step::pin : Step::typeName);
  }
}

TEST_F(CompanySettingsStateTest, TheMatchIsToldAtEveryKeystroke) {
  open(acme);
  auto state = screen();
  DeleteCompanyState* deletion = state->_initiateDeleteCompany();
  deletion->proceed();
  QSignalSpy match(deletion, &DeleteCompanyState::nameMatchChanged);
  // Nine characters, so the prefixes grow through the exact name at the eighth and past it at the
  // ninth.
  const QString typed = QStringLiteral("Acme Ltd!");
  for (qsizetype n = 1; n <= typed.size(); ++n)
    deletion->typedName()->setText(typed.left(n));
  // One signal for each change of the text, even when the answer stays the same as before.
  ASSERT_EQ(match.size(), typed.size());
  // With 9 signals the one true answer is at index 7, where the text is "Acme Ltd". The "!" at
  // index 8 makes it false again.
  for (int i = 0; i < match.size(); ++i)
    EXPECT_EQ(match[i][0].toBool(), i == typed.size() - 2) << i;
}

TEST_F(CompanySettingsStateTest, AWrongPinDeletesNothingAndEndsTheFlow) {
  open(acme);
  auto state = screen();
  // The QPointer turns null when the deletion object is destroyed, which is how the test sees the
  // flow end.
  QPointer<DeleteCompanyState> deletion = deleteWithPin(*state, QStringLiteral("9999"));
  // Still saving, because deleteForever() has returned while the PIN check is pending.
  EXPECT_TRUE(deletion->isSaving());
  ASSERT_TRUE(spinUntil([&] { return deletion.isNull(); }));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Invalid Owner PIN. Authorization failed.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(store.allCompanies().size(), 1);
  EXPECT_TRUE(store.currentCompany().has_value());
  EXPECT_TRUE(signIn.currentUser().has_value());
  EXPECT_TRUE(database.data[QStringLiteral("companies")].contains(QStringLiteral("c1")));
  EXPECT_TRUE(context.navigations.empty());
  // Another attempt starts again at the warning.
  DeleteCompanyState* again = state->_initiateDeleteCompany();
  // The failed attempt must not block a new one, and the new one carries over neither the typed
  // name nor the PIN.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->step(), Step::warning);
  EXPECT_TRUE(again->typedName()->text().isEmpty());
  EXPECT_TRUE(again->pin()->text().isEmpty());
}

TEST_F(CompanySettingsStateTest, TheOwnersPinDeletesClearsTheSessionSignsOutAndStartsAgain) {
  open(acme);
  // Declared before the state that refers to it, so it is destroyed after it.
  RouterWatch router;
  bool deletedClearedAndSignedOut = false;
  // Takes its picture at the moment of navigation. Checking afterwards would show that everything
  // happened, but not that it happened before the start-up page was asked for.
  router.onReplaceAll = [&] {
    deletedClearedAndSignedOut =
        store.allCompanies().isEmpty() && !database.data[QStringLiteral("companies")].contains(QStringLiteral("c1")) &&
        !preferences.values.contains(QStringLiteral("userEmail")) && !signIn.currentUser().has_value() &&
        router.noticeTexts() == QStringList{QStringLiteral("Company permanently deleted.")};
  };
  auto state = screen(router);
  QPointer<DeleteCompanyState> deletion = deleteWithPin(*state, QStringLiteral("1234"));
  // Waits for both the navigation and the end of the deletion object, as the loop may reach them
  // in different turns.
  ASSERT_TRUE(spinUntil([&] { return !router.navigations.empty() && deletion.isNull(); }));
  // The flag starts false, so this fails both when a step came too late and when the router was
  // not asked at all.
  EXPECT_TRUE(deletedClearedAndSignedOut);
  ASSERT_EQ(router.navigations.size(), 1U);
  EXPECT_EQ(router.navigations[0].kind, Kind::replaceAll);
  EXPECT_TRUE(std::holds_alternative<routes::AppStartup>(router.navigations[0].route));
  // The message reports a success, yet it is shown in the error style.
  EXPECT_EQ(router.notices[0].style, ui::NoticeStyle::error);
  EXPECT_FALSE(store.currentStaff().has_value());
  EXPECT_TRUE(store.getStaffForCompany(QStringLiteral("c1")).isEmpty());
}

TEST_F(CompanySettingsStateTest, APageThatGoesDuringTheCheckStillLeavesNoSessionOfTheDeletedCompany) {
  // A hashed PIN: the check runs on a worker thread while the page goes.
  Staff::Changes hashed;
  hashed.pin = MockDbService::hashPin(QStringLiteral("1234"));
  owner = owner.copyWith(hashed);
  open(acme);
  auto state = screen();
  deleteWithPin(*state, QStringLiteral("1234"));
  // Destroys the page, and the deletion with it, while the check is still running. The rest of the
  // work must not depend on either of them.
  state.reset();
  // The next two checks do not wait any further, so the deletion and the cleared preference have
  // to be done by the time the sign-out shows.
  ASSERT_TRUE(spinUntil([&] { return !signIn.currentUser().has_value(); }));
  EXPECT_TRUE(store.allCompanies().isEmpty());
  EXPECT_FALSE(preferences.values.contains(QStringLiteral("userEmail")));
  // With the page gone there is nowhere to navigate from and nothing to tell, even though the
  // deletion went through.
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(context.notices.empty());
}

}  // namespace
}  // namespace venquil
