/*
 * Drives the text field, its suggestion variant and the themed labels, mostly through simulated
 * keys and clicks, then reads back text, signals, size hints and painted pixels. Keys go to
 * editor(), the inner line or multi-line edit, while results are read from the outer field, so the
 * checks cover the path between them. Two fixtures show a fresh field for each of their tests. The
 * theme tests switch the shared Theme::instance(), so they end on the light scheme to leave later
 * tests the same start.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/suggestion_field.h"
#include "ui/text_field.h"

namespace venquil::ui {
namespace {

// Counts the pixels of an image close to a colour.
int pixelsNear(const QImage& image, const QColor& color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The three channel differences are added up and must stay below 30: 10 + 10 + 9 counts, 10
      // + 10 + 10 does not. This takes in slightly blended edge pixels; alpha is ignored.
      if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) < 30) ++count;
    }
  }
  return count;
}

class TextFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    field = std::make_unique<TextField>(QStringLiteral("Password"));
    field->resize(320, field->sizeHint().height());
    field->show();
  }
  QLineEdit* line() const { return qobject_cast<QLineEdit*>(field->editor()); }

  std::unique_ptr<TextField> field;
};

TEST_F(TextFieldTest, ObscuredTextShowsBulletsAndTheEyeTogglesIt) {
  field->setObscured(true);
  field->setObscureToggle(true);
  QTest::keyClicks(field->editor(), QStringLiteral("s3cr3t"));
  EXPECT_EQ(field->text(), QStringLiteral("s3cr3t"));
  // One U+2022 bullet for each of the six characters typed.
  EXPECT_EQ(field->displayText(), QString(6, QChar(0x2022)));

  auto* eye = field->findChild<IconButton*>();
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->icon(), Icon::visibilityOff) << "a crossed-out eye while the text is hidden";
  QSignalSpy toggled(field.get(), &TextField::obscuredChanged);
  QTest::mouseClick(eye, Qt::LeftButton);
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_FALSE(toggled.at(0).at(0).toBool());
  EXPECT_EQ(field->displayText(), QStringLiteral("s3cr3t"));
  EXPECT_EQ(eye->icon(), Icon::visibility);
  QTest::mouseClick(eye, Qt::LeftButton);
  EXPECT_TRUE(field->isObscured());
  EXPECT_EQ(field->text(), QStringLiteral("s3cr3t")) << "toggling never changes the text";
}

// The limit is tested on both editors since QLineEdit has a maximum length of its own and
// QPlainTextEdit has none, so a multi-line field has to cut the text itself. Each of the three
// ways in offers more than 8 characters and must leave the first 8.
TEST_F(TextFieldTest, MaxLengthHoldsForTypingPastingAndTheProgram) {
  struct Case {
    const char* name;
    int minLines;
    int maxLines;
  };
  for (const Case& c : {Case{"one line", 1, 1}, Case{"multi-line", 2, 4}}) {
    SCOPED_TRACE(c.name);
    TextField f(QStringLiteral("PIN"));
    f.setLines(c.minLines, c.maxLines);
    f.setMaxLength(8);
    QTest::keyClicks(f.editor(), QStringLiteral("1234567890"));
    EXPECT_EQ(f.text(), QStringLiteral("12345678"));
    f.setText(QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(f.text(), QStringLiteral("abcdefgh"));
    // A paste goes through the editor, past the field's setText.
    if (auto* multi = qobject_cast<QPlainTextEdit*>(f.editor())) {
      multi->setPlainText(QStringLiteral("pasted text that is long"));
    } else {
      qobject_cast<QLineEdit*>(f.editor())->setText(QStringLiteral("pasted text that is long"));
    }
    EXPECT_EQ(f.text(), QStringLiteral("pasted t"));
  }
}

TEST_F(TextFieldTest, ErrorTextShowsUnderTheFieldInTheErrorColourAndGoesAway) {
  field->setLabel(QStringLiteral("Business Name"));
  const int plainHeight = field->sizeHint().height();
  const QImage before = field->grab().toImage();
  // Zero before any error, so the pixels counted later come from the error alone.
  EXPECT_EQ(pixelsNear(before, colors().error), 0);

  field->setErrorText(QStringLiteral("Required"));
  EXPECT_GT(field->sizeHint().height(), plainHeight) << "room for the text under the field";
  // The picture is taken at the field's current size; at the old height there would be no room for
  // the message.
  field->resize(320, field->sizeHint().height());
  const QImage withError = field->grab().toImage();
  EXPECT_GT(pixelsNear(withError, colors().error), 50) << "red border, label and message";
  // The message sits below the border.
  const QImage below = withError.copy(0, plainHeight, withError.width(), withError.height() - plainHeight);
  // The strip starts at the old height, so it holds nothing but the added room. Widget sizes serve
  // as pixel rows here, which fits a device pixel ratio of 1.
  EXPECT_GT(pixelsNear(below, colors().error), 5);

  field->setErrorText({});
  EXPECT_EQ(field->sizeHint().height(), plainHeight);
  field->resize(320, plainHeight);
  EXPECT_EQ(pixelsNear(field->grab().toImage(), colors().error), 0);
}

// The size hint depends on the field's current width, so each resize comes before the hint it
// affects. The three heights compared are the bare field, the field with a one-line message and
// the field with a wrapped one.
TEST_F(TextFieldTest, ALongErrorWrapsUnderANarrowFieldAndAMarkLeavesItsTextToTheTip) {
  const QString error = QStringLiteral("Not a number: use digits with a point, for example 4.99");
  const int plainHeight = field->sizeHint().height();
  field->setErrorText(QStringLiteral("Required"));
  const int oneLine = field->sizeHint().height();
  field->setErrorText(error);
  field->resize(140, field->sizeHint().height());
  EXPECT_GT(field->sizeHint().height(), oneLine) << "every word of the message shows, on more lines";
  field->resize(2000, field->sizeHint().height());
  EXPECT_EQ(field->sizeHint().height(), oneLine) << "one line where it fits";

  // A mark keeps the red border and the stored error text but moves the words to the tooltip, so
  // the height returns to that of the bare field.
  field->setErrorMark(error);
  EXPECT_EQ(field->errorText(), error);
  EXPECT_EQ(field->sizeHint().height(), plainHeight) << "no text under the field";
  EXPECT_EQ(field->toolTip(), error);
  field->resize(320, plainHeight);
  EXPECT_GT(pixelsNear(field->grab().toImage(), colors().error), 50) << "the red border all the same";
  field->setErrorMark({});
  EXPECT_EQ(field->toolTip(), QString());
}

TEST_F(TextFieldTest, AFieldShowsWhatItsControllerHoldsWhenAnEarlierListenerRewroteIt) {
  // A listener that came before the field puts a name back whenever the text is emptied.
  TextController controller(QStringLiteral("Cedar Works"));
  // Qt calls slots in the order they were connected, and this one is connected before bind().
  // Emptying the text makes it set the name again inside the first signal, so the field hears of
  // "Cedar Works" first and then gets the outer signal with its old, empty argument. A field that
  // took the argument instead of asking the controller would end up empty.
  QObject::connect(&controller, &TextController::textChanged, &controller, [&controller](const QString& t) {
    if (t.isEmpty()) controller.setText(QStringLiteral("Cedar Works"));
  });
  field->bind(&controller);
  field->editor()->setFocus();
  QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field->editor(), Qt::Key_Backspace);
  EXPECT_EQ(field->text(), QStringLiteral("Cedar Works"));
  EXPECT_EQ(controller.text(), QStringLiteral("Cedar Works"));
}

TEST_F(TextFieldTest, BindsToAControllerBothWaysWithoutEchoes) {
  TextController controller(QStringLiteral("start"));
  field->bind(&controller);
  EXPECT_EQ(field->text(), QStringLiteral("start"));

  QSignalSpy controllerChanges(&controller, &TextController::textChanged);
  QSignalSpy fieldChanges(field.get(), &TextField::textChanged);
  QTest::keyClick(field->editor(), Qt::Key_End);
  QTest::keyClicks(field->editor(), QStringLiteral("!"));
  EXPECT_EQ(controller.text(), QStringLiteral("start!"));
  // A change sent back from the controller to the field and on again would make these counts 2.
  EXPECT_EQ(controllerChanges.count(), 1);
  EXPECT_EQ(fieldChanges.count(), 1);

  // The state rewrites what was typed (2 becomes 2.0); the field follows once.
  QObject::connect(&controller, &TextController::textChanged, &controller, [&controller](const QString& t) {
    // Setting "2.0" emits the signal again, but that text no longer equals "2", so the nesting
    // stops after one round.
    if (t == QStringLiteral("2")) controller.setText(QStringLiteral("2.0"));
  });
  field->setText({});
  QTest::keyClicks(field->editor(), QStringLiteral("2"));
  EXPECT_EQ(field->text(), QStringLiteral("2.0"));
  EXPECT_EQ(controller.text(), QStringLiteral("2.0"));

  // A controller that goes away leaves the field working on its own.
  {
    // Bound in a block of its own so that it is destroyed while the field still refers to it. The
    // field keeps the text "brief" and its controller() becomes null.
    TextController shortLived(QStringLiteral("brief"));
    field->bind(&shortLived);
  }
  QTest::keyClick(field->editor(), Qt::Key_End);
  QTest::keyClicks(field->editor(), QStringLiteral("x"));
  EXPECT_EQ(field->text(), QStringLiteral("briefx"));
  EXPECT_EQ(field->controller(), nullptr);
}

// Key_Return is the main key and Key_Enter the one on the keypad; both submit, hence 2. In a field
// of several lines Return goes into the text as a newline and no signal is sent.
TEST_F(TextFieldTest, EnterSubmitsAOneLineFieldAndBreaksTheLineOfAMultiLineOne) {
  QSignalSpy submitted(field.get(), &TextField::submitted);
  QTest::keyClicks(field->editor(), QStringLiteral("abc"));
  QTest::keyClick(field->editor(), Qt::Key_Return);
  QTest::keyClick(field->editor(), Qt::Key_Enter);
  EXPECT_EQ(submitted.count(), 2);

  TextField address(QStringLiteral("Billing Address"));
  address.setLines(3);
  QSignalSpy addressSubmitted(&address, &TextField::submitted);
  QTest::keyClicks(address.editor(), QStringLiteral("12 Road"));
  QTest::keyClick(address.editor(), Qt::Key_Return);
  QTest::keyClicks(address.editor(), QStringLiteral("Town"));
  EXPECT_EQ(address.text(), QStringLiteral("12 Road\nTown"));
  EXPECT_EQ(addressSubmitted.count(), 0);
}

TEST_F(TextFieldTest, ReadOnlyFieldKeepsItsTextAndReportsClicks) {
  field->setText(QStringLiteral("1985-03-07"));
  field->setReadOnly(true);
  QSignalSpy clicked(field.get(), &TextField::clicked);
  QSignalSpy submitted(field.get(), &TextField::submitted);
  QTest::keyClicks(field->editor(), QStringLiteral("zz"));
  EXPECT_EQ(field->text(), QStringLiteral("1985-03-07"));
  QTest::mouseClick(field->editor(), Qt::LeftButton);
  QTest::keyClick(field->editor(), Qt::Key_Return);
  // One for the mouse click and one for Return, which a read-only field treats as a click and not
  // as a submit.
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_EQ(submitted.count(), 0);
}

TEST_F(TextFieldTest, CapitalisesTheFirstLetterOfEachTypedWord) {
  field->setCapitalizeWords(true);
  QTest::keyClicks(field->editor(), QStringLiteral("corin mac halvey"));
  EXPECT_EQ(field->text(), QStringLiteral("Corin Mac Halvey"));
  TextField plain;
  QTest::keyClicks(plain.editor(), QStringLiteral("corin"));
  EXPECT_EQ(plain.text(), QStringLiteral("corin"));
}

TEST_F(TextFieldTest, LabelFloatsWhenFocusedOrFilled) {
  EXPECT_FALSE(field->isLabelFloating());
  field->setText(QStringLiteral("x"));
  EXPECT_TRUE(field->isLabelFloating());
  field->setText({});
  EXPECT_FALSE(field->isLabelFloating());
  field->activateWindow();
  field->editor()->setFocus();
  QApplication::processEvents();
  // Some platforms do not give a test window the focus; the floating label is then left unchecked
  // instead of failing.
  if (field->editor()->hasFocus()) {
    EXPECT_TRUE(field->isLabelFloating());
  }
}

class SuggestionFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    field = std::make_unique<SuggestionField>(QStringLiteral("Select Client"));
    // Matches anywhere in the name, ignoring case and keeping the list's order: "ha" finds
    // "Harbour Supplies", "Halvey & Sons" and, inside the word, "Shahal Traders".
    field->setSource([](const QString& typed) {
      QStringList out;
      for (const QString& name : {QStringLiteral("Harbour Supplies"), QStringLiteral("Halvey & Sons"),
                                  QStringLiteral("North Ridge"), QStringLiteral("Shahal Traders")}) {
        if (name.toLower().contains(typed.toLower())) out.append(name);
      }
      return out;
    });
    field->resize(320, 80);
    field->show();
  }
  std::unique_ptr<SuggestionField> field;
};

// The highlight goes 0, 1, 2 with two Downs, wraps to 0 with the third, then 2 and 1 with two Ups.
// Return therefore picks index 1.
TEST_F(SuggestionFieldTest, ArrowsMoveTheHighlightAndEnterPicksIt) {
  QSignalSpy chosen(field.get(), &SuggestionField::suggestionChosen);
  QSignalSpy submitted(field.get(), &TextField::submitted);
  QTest::keyClicks(field->editor(), QStringLiteral("ha"));
  ASSERT_TRUE(field->isListShown());
  EXPECT_EQ(field->suggestions(), (QStringList{QStringLiteral("Harbour Supplies"), QStringLiteral("Halvey & Sons"),
                                               QStringLiteral("Shahal Traders")}));
  EXPECT_EQ(field->highlightedIndex(), 0) << "the first match is highlighted";

  QTest::keyClick(field->editor(), Qt::Key_Down);
  QTest::keyClick(field->editor(), Qt::Key_Down);
  EXPECT_EQ(field->highlightedIndex(), 2);
  QTest::keyClick(field->editor(), Qt::Key_Down);
  EXPECT_EQ(field->highlightedIndex(), 0) << "wraps to the first";
  QTest::keyClick(field->editor(), Qt::Key_Up);
  EXPECT_EQ(field->highlightedIndex(), 2) << "and back to the last";
  QTest::keyClick(field->editor(), Qt::Key_Up);

  QTest::keyClick(field->editor(), Qt::Key_Return);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
  EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("Halvey & Sons"));
  EXPECT_EQ(field->text(), QStringLiteral("Halvey & Sons"));
  EXPECT_FALSE(field->isListShown());
  EXPECT_EQ(submitted.count(), 0) << "Enter picked the suggestion; it did not submit the field";
}

// With the list open Return would pick the highlighted match; with it closed the key reaches the
// field as a normal submit.
TEST_F(SuggestionFieldTest, EscapeClosesTheListAndEnterThenSubmits) {
  QSignalSpy chosen(field.get(), &SuggestionField::suggestionChosen);
  QSignalSpy submitted(field.get(), &TextField::submitted);
  QTest::keyClicks(field->editor(), QStringLiteral("north"));
  ASSERT_TRUE(field->isListShown());
  QTest::keyClick(field->editor(), Qt::Key_Escape);
  EXPECT_FALSE(field->isListShown());
  QTest::keyClick(field->editor(), Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(submitted.count(), 1);
  EXPECT_EQ(field->text(), QStringLiteral("north")) << "typing alone picks nothing";
}

TEST_F(SuggestionFieldTest, NoListForEmptyTextNoMatchesOrTextSetByTheProgram) {
  QTest::keyClicks(field->editor(), QStringLiteral("zzz"));
  EXPECT_FALSE(field->isListShown());
  EXPECT_EQ(field->highlightedIndex(), -1);
  // This text has three matches, so the list stays shut only because the program set it.
  field->setText(QStringLiteral("ha"));
  EXPECT_FALSE(field->isListShown());
  QTest::keyClick(field->editor(), Qt::Key_End);
  QTest::keyClicks(field->editor(), QStringLiteral("r"));
  EXPECT_TRUE(field->isListShown());
  // An empty string is contained in every name, so the source would return all four; the field
  // itself must keep the list closed.
  QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field->editor(), Qt::Key_Backspace);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(field->isListShown());
}

}  // namespace
}  // namespace venquil::ui

namespace venquil::ui {
namespace {

TEST(TextFieldLines, AMultiLineFieldGrowsWithItsTextUpToItsMaximum) {
  TextField notes(QStringLiteral("Custom Terms & Conditions"));
  notes.setLines(2, 4);
  notes.resize(300, notes.sizeHint().height());
  notes.show();
  const int twoLines = notes.sizeHint().height();
  notes.setText(QStringLiteral("one\ntwo\nthree"));
  const int threeLines = notes.sizeHint().height();
  // One more line adds 24 pixels. Six lines of text are held at the maximum of 4, two above the
  // minimum, so the growth stops at 2 * 24 = 48.
  EXPECT_EQ(threeLines - twoLines, 24);
  notes.setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
  EXPECT_EQ(notes.sizeHint().height() - twoLines, 48) << "four lines at most; the rest scrolls";
  notes.setText({});
  EXPECT_EQ(notes.sizeHint().height(), twoLines);
}

TEST(TextFieldTheme, TheTextTakesTheNewSchemeWhenTheThemeChanges) {
  TextField field(QStringLiteral("Email Address"));
  Label heading(QStringLiteral("Welcome Back"), &Typography::headlineLarge);
  // Both widgets exist before the switch, so this shows that living widgets are recoloured.
  // colors() is read after each switch and gives the scheme in force then.
  Theme::instance().setBrightness(Brightness::dark);
  EXPECT_EQ(field.editor()->palette().color(QPalette::Text), colors().onSurface);
  EXPECT_EQ(heading.palette().color(QPalette::WindowText), colors().onSurface);
  EXPECT_EQ(field.editor()->font().family(), typography().family);
  Theme::instance().setBrightness(Brightness::light);
  EXPECT_EQ(field.editor()->palette().color(QPalette::Text), colors().onSurface);
  EXPECT_EQ(heading.palette().color(QPalette::WindowText), colors().onSurface);
  EXPECT_EQ(heading.font().family(), typography().family);
}

// A label in a named style keeps the style's size and weight through a
// change of theme and takes the new scheme's colour, accents included; a new
// style replaces a bold or fixed colour set before it.
TEST(NamedStyleLabel, KeepsItsStyleAndTakesTheNewColoursWhenTheThemeChanges) {
  struct Case {
    const char* name;
    NamedStyle style;
    int pixelSize;
    QFont::Weight weight;
  };
  const Case cases[] = {
      {"step title", text::stepTitle, 18, QFont::Normal},
      {"field label", text::fieldLabel, 13, QFont::DemiBold},
      {"muted line", text::mutedLine, 14, QFont::Normal},
      {"warning", text::warningLine, 13, QFont::Bold},
  };
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Label label(QStringLiteral("Role"), c.style);
      // Setting the brightness that is already in force changes nothing, so the theme first goes
      // to the opposite one. The label thus sees a real change in each pass, and as light comes
      // last the shared theme ends light.
      Theme::instance().setBrightness(brightness == Brightness::dark ? Brightness::light : Brightness::dark);
      Theme::instance().setBrightness(brightness);
      EXPECT_EQ(label.font().pixelSize(), c.pixelSize);
      EXPECT_EQ(label.font().weight(), c.weight);
      EXPECT_EQ(label.font().family(), typography().family);
      EXPECT_EQ(label.palette().color(QPalette::WindowText), c.style.color());
    }
  }
  EXPECT_EQ(text::warningLine.color(), accents().warning);
  // The two schemes must give different colours for this style, or the loop's colour check on it
  // would pass for a label that never changed.
  EXPECT_NE(text::mutedLine.color(ColorScheme::fromSeed(QColor(kDefaultSeed), Brightness::light)),
            text::mutedLine.color(ColorScheme::fromSeed(QColor(kDefaultSeed), Brightness::dark)));
  // An overridden size keeps the type role's proportion of line height.
  EXPECT_EQ(text::stepTitle.textStyle().lineHeight, qRound(28.0 * 18 / 22));

  Label amount(QStringLiteral("$12.00"), text::cardTitle);
  amount.setBold(true);
  amount.setFixedColor(Qt::red);
  // One call replaces size, colour and alignment; the red set just before must not survive.
  amount.setNamedStyle(text::moneyColumn);
  EXPECT_EQ(amount.font().pixelSize(), 14);
  EXPECT_EQ(amount.palette().color(QPalette::WindowText), colors().onSurface);
  EXPECT_EQ(amount.alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace
}  // namespace venquil::ui
