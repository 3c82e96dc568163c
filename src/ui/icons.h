#pragma once
// Material Symbols compiled into the program as SVG and tinted when painted.
// They are drawn at the device's pixel density, so they stay sharp at any
// screen scale.
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace venquil::ui {

enum class Icon {
  none,
  accountBalance,
  add,
  addBox,
  addBusiness,
  addChart,
  arrowBack,
  arrowDropDown,
  arrowForward,
  brightness,
  brightnessAuto,
  business,
  calendar,
  call,
  camera,
  check,
  checkCircle,
  chevronLeft,
  chevronRight,
  close,
  cloudDownload,
  cloudSync,
  cloudUpload,
  contentCopy,
  currencyExchange,
  darkMode,
  dashboard,
  deleteForever,
  deleteOutline,
  download,
  edit,
  error,
  expandLess,
  expandMore,
  fileCopy,
  gavel,
  // The letter G of the Google sign-in buttons (drawn here, not a Google asset).
  googleG,
  group,
  groupAdd,
  help,
  inventory,
  inventoryBox,
  lightMode,
  list,
  location,
  lock,
  lockOpen,
  lockReset,
  login,
  logout,
  mail,
  moreVert,
  person,
  personAdd,
  pictureAsPdf,
  quill,
  receipt,
  receiptLong,
  save,
  schedule,
  search,
  settings,
  shoppingBag,
  upload,
  uploadFile,
  visibility,
  visibilityOff,
  warning,
  work,
};

enum class IconStyle { outlined, filled };

// The resource path of an icon's SVG; the filled style falls back to the
// outlined file for symbols compiled in without a filled variant.
QString iconPath(Icon icon, IconStyle style = IconStyle::outlined);
bool hasFilledVariant(Icon icon);

// The icon as a pixmap of size x size logical pixels in one colour, rendered
// for devicePixelRatio. Cached: painting the same icon again costs a lookup.
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio,
                   IconStyle style = IconStyle::outlined);

// Paints the icon centred in rect at the painter's device pixel ratio.
void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color,
               IconStyle style = IconStyle::outlined);

}  // namespace venquil::ui
