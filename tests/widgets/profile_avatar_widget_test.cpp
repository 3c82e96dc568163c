// The account avatar: its initials, its picture in each stored form, and the
// menu it fills from the store each time it opens.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "core/picture.h"
#include "services/mock_db_service.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil {
namespace {

// Builds a staff record with a fixed id and company, so tests differ only in name, role and
// picture; without the last argument the record has no picture.
Staff staffMember(const QString& name, const QString& role = QStringLiteral("staff"),
                  std::optional<QString> picture = std::nullopt) {
  return Staff(Staff::Fields{.id = QStringLiteral("s1"),
                             .companyId = QStringLiteral("c1"),
                             .name = name,
                             .role = role,
                             .profilePicturePath = std::move(picture)});
}

// One flat colour in a lossless format, so a test may sample any pixel and compare it exactly,
// even after scaling.
QByteArray png(QSize size, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The menu as lines: "header <name>|<role>", "--" for a divider, an item's
// value with " (red)" when it is destructive.
QStringList lines(const ui::PopupMenu& menu) {
  QStringList out;
  for (const ui::MenuEntry& e : menu.entries()) {
    switch (e.kind) {
      case ui::MenuEntry::Kind::header:
        out << QStringLiteral("header %1|%2").arg(e.text, e.subtitle);
        break;
      case ui::MenuEntry::Kind::divider:
        out << QStringLiteral("--");
        break;
      case ui::MenuEntry::Kind::item:
        // The + binds tighter than <<, so the value and its mark become one entry of the list,
        // such as "logout (red)".
        out << e.value + (e.destructive ? QStringLiteral(" (red)") : QString());
        break;
    }
  }
  return out;
}

// The three callbacks given to an avatar append their names to the called list, so a test sees
// which ran, how often and in what order.
class ProfileAvatarTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {}

  ProfileAvatarWidget* makeAvatar() {
    auto* avatar = new ProfileAvatarWidget([this] { called << QStringLiteral("logout"); },
                                           [this] { called << QStringLiteral("profile"); },
                                           [this] { called << QStringLiteral("company"); }, store, &host);
    // The host has no layout to size the avatar, and the pixel probe counts on its natural size.
    avatar->resize(avatar->sizeHint());
    return avatar;
  }

  // Opens the menu as a click does and chooses the entry with `value`.
  static void choose(ProfileAvatarWidget& avatar, const QString& value) {
    // ASSERT and FAIL return from this helper only, so the calling test goes on after a failure.
    // The index passed to the menu counts headers and dividers as well: for an admin the entries
    // are header, divider, profile, company, help, divider, logout, so "help" is chosen as index
    // 4.
    QTest::mouseClick(&avatar, Qt::LeftButton);
    ASSERT_TRUE(avatar.menu()->isVisible());
    const auto& entries = avatar.menu()->entries();
    for (int i = 0; i < entries.size(); ++i) {
      if (entries.at(i).value == value) {
        avatar.menu()->choose(i);
        return;
      }
    }
    FAIL() << "no menu entry " << value.toStdString();
  }

  QWidget host;
  QStringList called;
};

TEST(ProfileInitials, FirstLettersOfTheFirstTwoWordsUpperCased) {
  struct Case {
    std::optional<const char*> name;  // none: no staff member
    const char* initials;
  };
  // Only the first two words count, so "ann marie lee" gives A and M and drops the third. With no
  // word at all, as for an empty or blank name or no staff member, the result is a question mark.
  const Case cases[] = {
      {"ann marie lee", "AM"},
      {"corin", "C"},
      {"Corin Halvey", "CH"},
      {"", "?"},
      {std::nullopt, "?"},
      // Runs of blanks, leading blanks and tabs separate words; they make no
      // empty word of their own.
      {"ann  lee", "AL"},
      {"  ann lee", "AL"},
      {"ann\tlee", "AL"},
      {"   ", "?"},
      {"\xC3\xA9mile zola", "\xC3\x89Z"},
      // An accent written as a combining mark stays with its letter.
      {"e\xCC\x81mile zola", "E\xCC\x81Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(no staff member)"));
    // The table holds UTF-8 bytes, so names and expected initials are both read with fromUtf8(); a
    // missing name becomes an empty optional, which stands for no staff member.
    const std::optional<Staff> staff =
        c.name ? std::optional<Staff>(staffMember(QString::fromUtf8(*c.name))) : std::nullopt;
    EXPECT_EQ(profileInitials(staff), QString::fromUtf8(c.initials));
  }
}

TEST(ProfilePicture, DecodesEachFormAndGivesNothingForWhatCannotBeRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString greenFile = dir.filePath(QStringLiteral("green.png"));
  QFile file(greenFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(png(QSize(4, 4), Qt::green));
  // Closed before the cases run, so that the bytes are flushed to disk when the picture is read by
  // its path.
  file.close();

  struct Case {
    const char* name;
    std::optional<QString> path;
    QSize size;  // invalid: no picture
    QColor color = {};
  };
  // A default QSize is invalid and marks a case that must give a null image. For the large picture
  // the longer side shrinks from 1000 to 256 and the shorter one by the same factor, 500 * 0.256 =
  // 128; the 4 x 4 ones are not enlarged.
  const Case cases[] = {
      {"embedded", embeddedPicture(png(QSize(4, 4), Qt::red)), QSize(4, 4), Qt::red},
      {"embedded, not Base64", QStringLiteral("base64:%%% not base64 %%%"), QSize()},
      {"embedded, not an image", embeddedPicture("hello, world"), QSize()},
      {"embedded, empty", QStringLiteral("base64:"), QSize()},
      // Only the avatar's size is kept, whatever the photo's.
      {"embedded, large", embeddedPicture(png(QSize(1000, 500), Qt::blue)), QSize(256, 128), Qt::blue},
      {"file", greenFile, QSize(4, 4), Qt::green},
      {"file, missing", dir.filePath(QStringLiteral("missing.png")), QSize()},
      {"folder", dir.path(), QSize()},
      {"asset, missing", QStringLiteral("assets/missing.png"), QSize()},
      {"no picture", std::nullopt, QSize()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = profilePicture(staffMember(QStringLiteral("Ann Lee"), QStringLiteral("staff"), c.path));
    if (!c.size.isValid()) {
      EXPECT_TRUE(image.isNull());
      continue;
    }
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), c.color);
  }
  EXPECT_TRUE(profilePicture(std::nullopt).isNull());
  // The program's own logo, from its resources.
  EXPECT_FALSE(
      profilePicture(staffMember(QStringLiteral("A"), QStringLiteral("staff"), QStringLiteral("assets/Venquil.png")))
          .isNull());
}

// Every kind of file the picture pickers accept, embedded as they store it:
// the bytes carry no file name, so the reader has to know each format by its
// content, and formats served by an image plugin (WebP, ICO, SVG) fail here
// when that plugin is not installed.
TEST(ProfilePicture, DecodesEveryFormatThePickersAccept) {
  // Encodes a 4 x 4 red image, without an alpha channel and at quality 100 so that lossy formats
  // stay close to the colour. An encoder that is missing or fails gives an empty array, which the
  // loop catches before it tries to decode.
  const auto written = [](const char* format) {
    QImage image(QSize(4, 4), QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    return writer.write(image) ? bytes : QByteArray();
  };
  struct Case {
    const char* format;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"png", written("png")},
      {"jpeg", written("jpeg")},
      // Qt writes no GIF: a 4 x 4 red one made with ImageMagick.
      {"gif", QByteArray::fromBase64("R0lGODlhBAAEAPAAAP8AAAAAACH5BAAAAAAALAAAAAAEAAQAAAIEhI8JBQA7")},
      {"webp", written("webp")},
      {"bmp", written("bmp")},
      {"ico", written("ico")},
      {"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
              R"(<rect width="4" height="4" fill="#ff0000"/></svg>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Not fatal, so when a plugin is missing the log names the format before the decoding check
    // fails.
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains(c.format)) << "no image plugin for " << c.format;
    ASSERT_FALSE(c.bytes.isEmpty());
    const QImage image =
        profilePicture(staffMember(QStringLiteral("Ann Lee"), QStringLiteral("staff"), embeddedPicture(c.bytes)));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(4, 4));
    // JPEG and WebP keep colours only nearly.
    const QColor centre = image.pixelColor(2, 2);
    // Pure red is 255, 0, 0; a deviation of just under 25 per channel is allowed for lossy
    // compression.
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 25);
    EXPECT_LT(centre.blue(), 25);
  }
}

TEST_F(ProfileAvatarTest, ThePictureIsPaintedAndAnUnreadableOneFallsBackToTheInitials) {
  // Inside the circle, above the initials.
  const QPoint probe(28, 8);

  // The staff member is set before each avatar is made, so both checks concern a newly built
  // avatar and not one following a change in the store.
  store.setCurrentStaff(
      staffMember(QStringLiteral("Ann Lee"), QStringLiteral("owner"), embeddedPicture(png(QSize(8, 8), Qt::red))));
  ProfileAvatarWidget* withPicture = makeAvatar();
  EXPECT_EQ(withPicture->content().text, QStringLiteral("AL"));
  ASSERT_FALSE(withPicture->content().image.isNull());
  EXPECT_EQ(withPicture->grab().toImage().pixelColor(probe), QColor(Qt::red));

  store.setCurrentStaff(
      staffMember(QStringLiteral("Ann Lee"), QStringLiteral("owner"), QStringLiteral("base64:this is not a picture")));
  ProfileAvatarWidget* unreadable = makeAvatar();
  EXPECT_EQ(unreadable->content().text, QStringLiteral("AL"));
  EXPECT_TRUE(unreadable->content().image.isNull());
  // The probe lies above the letters, so it hits the circle's background; the red there in the
  // first case can only come from the picture.
  EXPECT_EQ(unreadable->grab().toImage().pixelColor(probe), ui::colors().primaryContainer);
  EXPECT_EQ(unreadable->toolTip(), QStringLiteral("Account"));
}

TEST_F(ProfileAvatarTest, TheMenuIsFilledFromTheStoreEachTimeAndOffersCompanySettingsToOwnersAndAdmins) {
  // One avatar throughout: what it lists follows the store at each opening.
  ProfileAvatarWidget* avatar = makeAvatar();
  host.show();
  // The full menu as lines() writes it. The %1 takes the role in upper case, and "company" is
  // taken out for roles that may not see it: a manager gets "header Ann Lee|MANAGER", divider,
  // profile, help, divider, logout.
  const QStringList forAdmins = {QStringLiteral("header Ann Lee|%1"), QStringLiteral("--"),   QStringLiteral("profile"),
                                 QStringLiteral("company"),           QStringLiteral("help"), QStringLiteral("--"),
                                 QStringLiteral("logout (red)")};
  struct Case {
    const char* role;
    bool company;
  };
  // "Owner" and "owner" must both pass, so the comparison of roles has to ignore case.
  const Case cases[] = {{"owner", true}, {"Owner", true}, {"Admin", true}, {"manager", false}, {"staff", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    const QString role = QString::fromUtf8(c.role);
    store.setCurrentStaff(staffMember(QStringLiteral("Ann Lee"), role));
    avatar->openMenu();
    QStringList expected = forAdmins;
    expected[0] = expected[0].arg(role.toUpper());
    if (!c.company) expected.removeAll(QStringLiteral("company"));
    EXPECT_EQ(lines(*avatar->menu()), expected);
    // Closed again so that the next pass is a fresh opening, which is when the entries are read
    // from the store.
    avatar->menu()->hide();
  }

  // Without a staff member the header falls back to "Unknown" with no role, and company settings
  // are withheld.
  store.setCurrentStaff(std::nullopt);
  avatar->openMenu();
  EXPECT_EQ(lines(*avatar->menu()),
            (QStringList{QStringLiteral("header Unknown|"), QStringLiteral("--"), QStringLiteral("profile"),
                         QStringLiteral("help"), QStringLiteral("--"), QStringLiteral("logout (red)")}));
  avatar->menu()->hide();
}

TEST_F(ProfileAvatarTest, EntriesCallTheShellAndHelpShowsTheSupportAddressUntilClosed) {
  store.setCurrentStaff(staffMember(QStringLiteral("Ann Lee"), QStringLiteral("admin")));
  host.resize(800, 600);
  ProfileAvatarWidget* avatar = makeAvatar();
  host.show();

  for (const QString& value : {QStringLiteral("profile"), QStringLiteral("company"), QStringLiteral("logout")}) {
    called.clear();
    choose(*avatar, value);
    // Compares the whole list, so a second callback or a repeated one fails too.
    EXPECT_EQ(called, QStringList{value});
    EXPECT_FALSE(avatar->menu()->isVisible());
  }

  // The loop above leaves "logout" in the list; it must be empty to show that help calls none of
  // the callbacks.
  called.clear();
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Esc" : "Close");
    choose(*avatar, QStringLiteral("help"));
    EXPECT_TRUE(called.isEmpty());
    ui::Dialog* help = avatar->helpDialog();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->title(), QStringLiteral("Help & Support"));
    auto* text = qobject_cast<QLabel*>(help->content());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("For help, please contact support@venquil.app or visit our documentation."));
    const auto buttons = help->findChildren<ui::Button*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("Close"));
    if (byEscape) {
      QTest::keyClick(help, Qt::Key_Escape);
    } else {
      QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    }
    // Closing may finish only after some event handling. The next pass opens the dialog again and
    // has to find a new one, so the test waits until the pointer is null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatar->helpDialog() == nullptr; }, 2000));
  }
}

}  // namespace
}  // namespace venquil
