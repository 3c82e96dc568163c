#pragma once
// Named text styles: what a text is on a screen (a step's title, a card's
// title, a muted line, an amount), not how big it is. Screens pick one and
// the kit turns it into a size, weight and colour of the current theme, so
// the same kind of text looks the same on every screen and a change of look
// is made here once.
#include <Qt>

#include <optional>

#include "ui/style.h"

namespace venquil::ui {

// A style of the theme's type scale, chosen by member so the family follows
// the theme: Label(text, &Typography::headlineSmall).
using TypeRole = TextStyle Typography::*;
// A colour role of the scheme: &ColorScheme::onSurfaceVariant.
using ColorRole = QColor ColorScheme::*;
// One of the accent colours: &AccentColors::success.
using AccentRole = QColor AccentColors::*;

struct NamedStyle {
  TypeRole type = &Typography::bodyMedium;
  // Overrides of the type role; unset keeps the role's own.
  std::optional<QFont::Weight> weight;
  int pixelSize = 0;
  ColorRole colorRole = &ColorScheme::onSurface;
  // An accent in place of the colour role.
  AccentRole accentRole = nullptr;
  // How a label of this style aligns its text; none keeps the label's.
  Qt::Alignment alignment = {};

  // Line heights scale with a size override, so rows keep their rhythm.
  TextStyle textStyle(const Typography& typography) const;
  TextStyle textStyle() const { return textStyle(ui::typography()); }
  QColor color(const ColorScheme& scheme) const;
  QColor color() const { return color(colors()); }
};

namespace text {
// The large bold heading of a page of its own ("Welcome Back").
inline constexpr NamedStyle pageHeading{.type = &Typography::headlineLarge, .weight = QFont::Bold};
// The grey line under a page heading.
inline constexpr NamedStyle pageLead{.type = &Typography::bodyLarge, .colorRole = &ColorScheme::onSurfaceVariant};
// The title over a screen's body ("Welcome, ..." on the company list, "Who is logging in?").
inline constexpr NamedStyle screenTitle{.type = &Typography::headlineSmall};
// The message of a list with nothing in it, under its large icon.
inline constexpr NamedStyle emptyMessage{.type = &Typography::headlineSmall};
// The title of a step in a dialog that goes step by step, beside its dots.
inline constexpr NamedStyle stepTitle{.type = &Typography::titleLarge, .pixelSize = 18};
// The heading of an editor page ("Invoice Details").
inline constexpr NamedStyle editorTitle{.type = &Typography::titleLarge, .weight = QFont::Bold, .pixelSize = 20};
// A heading inside an editor, over a group of rows ("Line Items").
inline constexpr NamedStyle editorSection{.type = &Typography::titleLarge, .weight = QFont::Bold, .pixelSize = 18};
// The bold heading of a section or a card on a page ("Company Details", "Change PIN").
inline constexpr NamedStyle sectionHeading{.type = &Typography::titleMedium, .weight = QFont::Bold};
// The bold first line of a card in a list: a company, a client, a staff member.
inline constexpr NamedStyle cardTitle{.type = &Typography::titleMedium, .weight = QFont::Bold};
// A grey line of explanation, and the line under a card's title.
inline constexpr NamedStyle mutedLine{.type = &Typography::bodyMedium, .colorRole = &ColorScheme::onSurfaceVariant};
// A small semi-bold label over a control that is not a text field ("Role" over its chips).
inline constexpr NamedStyle fieldLabel{.type = &Typography::labelLarge, .weight = QFont::DemiBold, .pixelSize = 13};
// Small grey print: a role under a name in a menu's header.
inline constexpr NamedStyle caption{
    .type = &Typography::bodySmall, .pixelSize = 11, .colorRole = &ColorScheme::onSurfaceVariant};
// The name at the top of a menu.
inline constexpr NamedStyle menuHeading{.type = &Typography::titleSmall, .weight = QFont::Bold};
// An amount that stands out on a card or under a total (a price, an invoice's amount);
// its colour comes from the screen.
inline constexpr NamedStyle amount{.type = &Typography::titleMedium, .weight = QFont::Bold};
// Amounts in a column, right-aligned; Roboto's figures all have one width, so
// the digits of the rows line up.
inline constexpr NamedStyle moneyColumn{
    .type = &Typography::bodyMedium, .weight = QFont::Bold, .alignment = Qt::AlignRight | Qt::AlignVCenter};
// A short warning in a form ("Account not selected").
inline constexpr NamedStyle warningLine{
    .type = &Typography::labelLarge, .weight = QFont::Bold, .pixelSize = 13, .accentRole = &AccentColors::warning};
// The word in a small pill on a card ("Overdue"); its colour comes from the screen.
inline constexpr NamedStyle badge{.type = &Typography::labelMedium, .weight = QFont::DemiBold};
// The product's name beside its logo in a title bar.
inline constexpr NamedStyle brandName{.type = &Typography::titleLarge, .weight = QFont::Bold};
// Initials in a small avatar (the account button) and in the large one of a profile.
inline constexpr NamedStyle avatarInitials{.type = &Typography::labelLarge,
                                           .weight = QFont::Bold,
                                           .pixelSize = 13,
                                           .colorRole = &ColorScheme::onPrimaryContainer};
inline constexpr NamedStyle avatarInitialsLarge{
    .type = &Typography::headlineLarge, .weight = QFont::Bold, .colorRole = &ColorScheme::onPrimaryContainer};
// A short error in a form ("Entry cannot be zero").
inline constexpr NamedStyle errorLine{
    .type = &Typography::labelLarge, .pixelSize = 13, .colorRole = &ColorScheme::error};
// A bold status over a form's main button ("Balanced", "Out of Balance: $5.00"); its colour comes from the screen.
inline constexpr NamedStyle statusLine{.type = &Typography::titleSmall, .weight = QFont::Bold};
// The label of a form's full-width main button ("POST JOURNAL ENTRY").
inline constexpr NamedStyle mainActionLabel{.type = &Typography::labelLarge, .weight = QFont::Bold, .pixelSize = 16};
// The heading of a box of irreversible actions ("Danger Zone") and its warning line.
inline constexpr NamedStyle dangerHeading{
    .type = &Typography::titleMedium, .weight = QFont::Bold, .pixelSize = 16, .colorRole = &ColorScheme::error};
inline constexpr NamedStyle dangerLine{.type = &Typography::bodyMedium, .colorRole = &ColorScheme::error};
// A member's role under their picture, upper-cased by the screen.
inline constexpr NamedStyle roleLine{
    .type = &Typography::titleSmall, .weight = QFont::Bold, .colorRole = &ColorScheme::primary};
}  // namespace text

// One line of text, elided to fit, in a named style and its colour.
void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text, const NamedStyle& style);

}  // namespace venquil::ui
