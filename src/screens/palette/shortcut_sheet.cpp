/*
 * Holds the fixed list of keyboard shortcuts and builds a dialog that lays it out as a two-column
 * grid, keys on the left and their effect on the right. The sheet walks the table whenever it is
 * shown, so a new entry appears without a change to the layout code. The table is text and binds
 * no key: a shortcut that changes where it is handled has to be changed here by hand as well.
 */
#include "screens/palette/shortcut_sheet.h"

#include <QGridLayout>

#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/text_styles.h"

namespace venquil {

const QList<ShortcutGroup>& shortcutTable() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QList<ShortcutGroup> table{
      {QStringLiteral("Anywhere"),
       {{QStringLiteral("F1  or  Ctrl+/"), QStringLiteral("This list of keys")},
        {QStringLiteral("Tab  /  Shift+Tab"), QStringLiteral("Next / previous field or button")},
        {QStringLiteral("Esc"),
         QStringLiteral("Close a dialog; leave a page (asks first when there are unsaved changes)")}}},
      {QStringLiteral("Inside a company"),
       {{QStringLiteral("Ctrl+K  or  Ctrl+Shift+P"), QStringLiteral("Find a record or an action")},
        {QStringLiteral("Ctrl+1 \u2026 Ctrl+5"), QStringLiteral("Invoices, Clients, Products, Ledger, Settings")}}},
      {QStringLiteral("Lists"),
       {{QStringLiteral("Ctrl+F"), QStringLiteral("Filter the list")},
        {QStringLiteral("Esc (in the filter)"), QStringLiteral("Clear the filter")},
        {QStringLiteral("Down (in the filter)"), QStringLiteral("Go on to the rows")},
        {QStringLiteral("Up  /  Down"), QStringLiteral("Move through the rows")},
        {QStringLiteral("Enter"), QStringLiteral("Open the row")},
        {QStringLiteral("Delete"), QStringLiteral("Delete the row (asks first)")},
        {QStringLiteral("Menu key  or  Shift+F10"), QStringLiteral("The row's menu")},
        {QStringLiteral("Ctrl+N"), QStringLiteral("New record of the list's kind")}}},
      {QStringLiteral("Ledger"), {{QStringLiteral("Ctrl+R"), QStringLiteral("Reports")}}},
      {QStringLiteral("Editors"),
       {{QStringLiteral("Enter"), QStringLiteral("Next field; saves in the last one")},
        {QStringLiteral("Ctrl+Enter"), QStringLiteral("Save")}}},
  };
  return table;
}

ui::Dialog* showShortcutSheet(QWidget* parent) {
  auto* sheet = new ui::Dialog(parent);
  sheet->setTitle(QStringLiteral("Keyboard Shortcuts"));
  sheet->setContentWidth(560);
  auto* content = new QWidget;
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(6);
  // Counts grid rows across the groups, gaps included. The first group has its heading in row 0
  // and its three keys in rows 1 to 3; row 4 is then the gap, and the second heading lands in row
  // 5.
  int row = 0;
  for (const ShortcutGroup& group : shortcutTable()) {
    auto* heading = new ui::Label(group.title, ui::text::sectionHeading);
    if (row > 0) grid->setRowMinimumHeight(row++, 8);
    grid->addWidget(heading, row++, 0, 1, 2);
    for (const auto& [keys, what] : group.keys) {
      auto* key = new ui::Label(keys, ui::text::cardTitle);
      auto* does = new ui::Label(what, ui::text::mutedLine);
      does->setWordWrap(true);
      // Aligned to the top so that the keys stay level with the first line of a description that
      // wraps.
      grid->addWidget(key, row, 0, Qt::AlignTop);
      grid->addWidget(does, row, 1, Qt::AlignTop);
      ++row;
    }
  }
  // Spare width goes to the descriptions, which keeps the key column narrow.
  grid->setColumnStretch(1, 1);
  sheet->setContent(content);
  sheet->setDefaultAction(sheet->addResultAction(QStringLiteral("Close"), QDialog::Accepted));
  // open() returns at once, so nobody waits here to delete the sheet. The returned pointer is good
  // only until the sheet is closed.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

}  // namespace venquil
