// The company settings with the currency picker and the deletion's dialogs,
// and the profile settings, for the screenshots: a store of their own whose
// current company and member are set for each picture.
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include "backend/embedded/embedded_backend.h"
#include "core/picture.h"
#include "screens.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/currency_picker.h"
#include "screens/settings/profile_settings_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/selection.h"
#include "ui/text_field.h"

namespace venquil::screenshot {
namespace {

// The members are built from top to bottom, each from those above it: folder, engine, cloud,
// store. This store is separate from the other pictures' stores, so clearing or replacing its
// current company does not touch them.
struct Settings {
  Settings() {}
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("settings.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
};

// The image must have no active painter when it comes in, which is why both callers end theirs
// first. The PNG is written to memory, so no picture file is needed on disk.
QString pngPicture(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return embeddedPicture(bytes);
}

// A wide logo stand-in: a harbour's wave over a deep blue, cropped by the box.
QString sampleLogo() {
  // A new QImage has undefined pixels. The gradient fill below covers the whole rectangle, so none
  // of them reach the picture.
  QImage image(160, 120, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 120);
  sky.setColorAt(0, QColor(0x1E, 0x3A, 0x5F));
  sky.setColorAt(1, QColor(0x2E, 0x7D, 0x9A));
  p.fillRect(image.rect(), sky);
  // The pen is 10 wide with round caps, so the wave from x 20 to 140 reaches from 15 to 145 and
  // keeps 15 pixels free on either side.
  p.setPen(QPen(QColor(0xF5, 0xE6, 0xC8), 10, Qt::SolidLine, Qt::RoundCap));
  QPainterPath wave;
  wave.moveTo(20, 80);
  wave.cubicTo(50, 40, 80, 110, 140, 60);
  p.drawPath(wave);
  p.setBrush(QColor(0xF5, 0xE6, 0xC8));
  // Without this the circle would also be outlined by the wide pen, growing its radius from 12 to
  // 17.
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(120, 32), 12, 12);
  // The painter lives until the end of the function, so it has to be ended by hand before the
  // image is encoded.
  p.end();
  return pngPicture(image);
}

QString samplePortrait() {
  QImage image(120, 120, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 120, 120);
  fill.setColorAt(0, QColor(0x3B, 0x8E, 0x6A));
  fill.setColorAt(1, QColor(0x2E, 0x3E, 0x6E));
  p.fillRect(image.rect(), fill);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF2, 0xD4, 0xB8));
  p.drawEllipse(QRectF(38, 22, 44, 50));
  // Reaches from y 80 to 156 and is cut off at 120, which leaves the shoulders. Like the head
  // above it, it is centred on x 60.
  p.drawEllipse(QRectF(18, 80, 84, 76));
  p.end();
  return pngPicture(image);
}

// Sets the company and the member anew on every call, so a picture does not inherit what the one
// before it changed, such as the cleared company of the empty page. The result refers to a static
// object and stays valid for the screens built on it.
Settings& settings(bool owner, bool withLogo) {
  static Settings s;
  s.store.setCurrentCompany(Company({
      .id = QStringLiteral("c1"),
      .name = QStringLiteral("Harbour Supplies"),
      .ownerEmail = QStringLiteral("corin@harbour.example"),
      .logoPath = withLogo ? std::optional<QString>(sampleLogo()) : std::nullopt,
      .address = QStringLiteral("4 Quay Street\nPort Ellery 4021"),
      .phone = QStringLiteral("+1 555 0142"),
      .currency = QStringLiteral("EUR"),
      .currencySymbol = QStringLiteral("€"),
      .customTerms = QStringLiteral("Payment due within 30 days.\nGoods remain ours until paid in full."),
      .taxId = QStringLiteral("GB 123 4567 89"),
  }));
  // The id is the same in both cases; the name and role are what tell the owner's picture from the
  // admin's.
  s.store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = QStringLiteral("c1"),
                                 .name = owner ? QStringLiteral("Corin Halvey") : QStringLiteral("Mara Stenlund"),
                                 .role = owner ? QStringLiteral("owner") : QStringLiteral("admin")}));
  return s;
}

CompanySettingsScreen* companySettings(bool owner, bool withLogo) {
  Settings& s = settings(owner, withLogo);
  return new CompanySettingsScreen(s.context, AuthService(s.engine.signIn(), nullptr), s.store, nullptr);
}

// The deletion walked to `step`; for the name, `typed` is in the field.
std::function<void(QWidget*)> deletionAt(DeleteCompanyState::Step step, const QString& typed = {}) {
  // Captured by value, because this runs long after deletionAt() has returned: the list is built
  // first and the screen is shown later.
  return [step, typed](QWidget* content) {
    // An unchecked cast, so this step may only be paired with entries whose function returns a
    // CompanySettingsScreen.
    auto* screen = static_cast<CompanySettingsScreen*>(content);
    DeleteCompanyState* deletion = screen->state()->_initiateDeleteCompany();
    // Each return leaves the dialog standing at the step asked for. Step::warning stops here,
    // right after opening; Step::typeName stops with `typed` in the field, for example "harbour
    // supplies" against the company's "Harbour Supplies".
    if (step == DeleteCompanyState::Step::warning) return;
    deletion->proceed();
    deletion->typedName()->setText(typed);
    if (step == DeleteCompanyState::Step::typeName) return;
    // To reach the PIN the name has to be confirmed, so the dialog's own company name replaces
    // whatever was typed.
    deletion->typedName()->setText(deletion->companyName());
    deletion->confirmName();
    // Two digits and no confirmation, so the deletion is not carried out and the store keeps its
    // company for the next picture.
    deletion->pin()->setText(QStringLiteral("24"));
  };
}

ProfileSettingsScreen* profile(bool withPicture) {
  Settings& s = settings(true, false);
  // settings() has already set an owner without picture, phone or birth date. This second call
  // replaces that member whole, so every field the page should show is given again.
  s.store.setCurrentStaff(Staff({
      .id = QStringLiteral("s1"),
      .companyId = QStringLiteral("c1"),
      .name = QStringLiteral("Corin Halvey"),
      .role = QStringLiteral("owner"),
      .profilePicturePath = withPicture ? std::optional<QString>(samplePortrait()) : std::nullopt,
      .phone = QStringLiteral("+1 555 0199"),
      .dob = QStringLiteral("1985-03-07"),
  }));
  return new ProfileSettingsScreen(s.context, s.store, nullptr);
}

}  // namespace

QList<Screen> settingsScreens() {
  using Step = DeleteCompanyState::Step;
  const QSize page(900, 1300);
  const QSize dialog(900, 760);
  return {
      {QStringLiteral("company-settings-owner"), page, [] { return companySettings(true, false); }},
      {QStringLiteral("company-settings-logo"), page, [] { return companySettings(true, true); }},
      {QStringLiteral("company-settings-admin"), page, [] { return companySettings(false, true); }},
      {QStringLiteral("company-settings-empty"), QSize(900, 400),
       [] {
         Settings& s = settings(true, false);
         // Has to follow settings(), which sets a company each time and would undo this.
         s.store.setCurrentCompany(std::nullopt);
         return new CompanySettingsScreen(s.context, AuthService(s.engine.signIn(), nullptr), s.store, nullptr);
       }},
      {QStringLiteral("currency-picker"), dialog, [] { return companySettings(true, true); },
       [](QWidget* content) {
         // The picker is opened through the screen, which returns the sheet, so the search text
         // goes into the very sheet being shown.
         CurrencyPickerSheet* sheet = static_cast<CompanySettingsScreen*>(content)->openCurrencyPicker();
         sheet->search()->setText(QStringLiteral("dollar"));
       }},
      {QStringLiteral("delete-company-warning"), dialog, [] { return companySettings(true, false); },
       deletionAt(Step::warning)},
      {QStringLiteral("delete-company-name"), dialog, [] { return companySettings(true, false); },
       deletionAt(Step::typeName, QStringLiteral("harbour supplies"))},
      {QStringLiteral("delete-company-name-match"), dialog, [] { return companySettings(true, false); },
       deletionAt(Step::typeName, QStringLiteral("Harbour Supplies"))},
      {QStringLiteral("delete-company-pin"), dialog, [] { return companySettings(true, false); },
       deletionAt(Step::pin)},
      {QStringLiteral("profile-general"), QSize(900, 760), [] { return profile(true); }},
      {QStringLiteral("profile-initials"), QSize(900, 760), [] { return profile(false); }},
      {QStringLiteral("profile-security"), QSize(900, 760), [] { return profile(false); },
       [](QWidget* content) { static_cast<ProfileSettingsScreen*>(content)->showTab(1); }},
  };
}

}  // namespace venquil::screenshot
