/*
 * Turns an icon value into a coloured pixmap by rendering an SVG resource, and paints it centred
 * in a rectangle. paintIcon asks iconPixmap for the image; on a cache miss, the table supplies the
 * file name, a shared renderer draws the shape and the colour is laid over it. Two file-wide
 * caches hold the parsed renderers and the finished pixmaps until the application object is
 * destroyed. They have no lock, so calls belong on the GUI thread.
 */
#include "ui/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <memory>

namespace venquil::ui {
namespace {

// Ties an icon to its resource name. filled promises a second resource with the -fill suffix,
// because iconPath builds that name without checking that it exists.
struct IconFile {
  Icon icon;
  const char* file;
  bool filled;
};

// Names are the Material Symbols file names; the enum says what the screens
// use each one for.
constexpr std::array kFiles{
    IconFile{Icon::accountBalance, "account_balance", true},
    IconFile{Icon::add, "add", false},
    IconFile{Icon::addBox, "add_box", false},
    IconFile{Icon::addBusiness, "domain_add", false},
    IconFile{Icon::addChart, "add_chart", false},
    IconFile{Icon::arrowBack, "arrow_back", false},
    IconFile{Icon::arrowDropDown, "arrow_drop_down", false},
    IconFile{Icon::arrowForward, "arrow_forward", false},
    IconFile{Icon::brightness, "brightness_6", false},
    IconFile{Icon::brightnessAuto, "brightness_auto", false},
    IconFile{Icon::business, "domain", true},
    IconFile{Icon::calendar, "calendar_today", false},
    IconFile{Icon::call, "call", false},
    IconFile{Icon::camera, "photo_camera", false},
    IconFile{Icon::check, "check", false},
    IconFile{Icon::checkCircle, "check_circle", true},
    IconFile{Icon::chevronLeft, "chevron_left", false},
    IconFile{Icon::chevronRight, "chevron_right", false},
    IconFile{Icon::close, "close", false},
    IconFile{Icon::cloudDownload, "cloud_download", false},
    IconFile{Icon::cloudSync, "cloud_sync", false},
    IconFile{Icon::cloudUpload, "cloud_upload", false},
    IconFile{Icon::contentCopy, "content_copy", false},
    IconFile{Icon::currencyExchange, "currency_exchange", false},
    IconFile{Icon::darkMode, "dark_mode", false},
    IconFile{Icon::dashboard, "dashboard", true},
    IconFile{Icon::deleteForever, "delete_forever", false},
    IconFile{Icon::deleteOutline, "delete", false},
    IconFile{Icon::download, "download", false},
    IconFile{Icon::edit, "edit", false},
    IconFile{Icon::error, "error", true},
    IconFile{Icon::expandLess, "keyboard_arrow_up", false},
    IconFile{Icon::expandMore, "keyboard_arrow_down", false},
    IconFile{Icon::fileCopy, "file_copy", false},
    IconFile{Icon::gavel, "gavel", false},
    IconFile{Icon::group, "group", true},
    IconFile{Icon::groupAdd, "group_add", false},
    IconFile{Icon::help, "help", false},
    IconFile{Icon::inventory, "inventory", true},
    IconFile{Icon::inventoryBox, "inventory_2", true},
    IconFile{Icon::lightMode, "light_mode", false},
    IconFile{Icon::list, "list", false},
    IconFile{Icon::location, "location_on", false},
    IconFile{Icon::lock, "lock", true},
    IconFile{Icon::lockOpen, "lock_open", false},
    IconFile{Icon::lockReset, "lock_reset", false},
    IconFile{Icon::login, "login", false},
    IconFile{Icon::logout, "logout", false},
    IconFile{Icon::mail, "mail", false},
    IconFile{Icon::moreVert, "more_vert", false},
    IconFile{Icon::person, "person", true},
    IconFile{Icon::personAdd, "person_add", false},
    IconFile{Icon::pictureAsPdf, "picture_as_pdf", false},
    IconFile{Icon::quill, "history_edu", false},
    IconFile{Icon::googleG, "google_g", false},
    IconFile{Icon::receipt, "receipt", false},
    IconFile{Icon::receiptLong, "receipt_long", false},
    IconFile{Icon::save, "save", false},
    IconFile{Icon::schedule, "schedule", false},
    IconFile{Icon::search, "search", false},
    IconFile{Icon::settings, "settings", true},
    IconFile{Icon::shoppingBag, "shopping_bag", false},
    IconFile{Icon::upload, "upload", false},
    IconFile{Icon::uploadFile, "upload_file", false},
    IconFile{Icon::visibility, "visibility", false},
    IconFile{Icon::visibilityOff, "visibility_off", false},
    IconFile{Icon::warning, "warning", true},
    IconFile{Icon::work, "work", false},
};

// Scans the table and returns a pointer into it, which nobody has to free. The result is null for
// an icon without a row, such as Icon::none.
const IconFile* fileOf(Icon icon) {
  for (const auto& f : kFiles) {
    if (f.icon == icon) return &f;
  }
  return nullptr;
}

struct CacheKey {
  Icon icon;
  IconStyle style;
  int devicePixels;
  QRgb color;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// Mixes the same four fields that the defaulted equality compares, so equal keys hash alike, as
// QHash requires. A new field belongs in both.
size_t qHash(const CacheKey& k, size_t seed = 0) {
  return qHashMulti(seed, static_cast<int>(k.icon), static_cast<int>(k.style), k.devicePixels, k.color);
}

// Keyed by resource path. QHash needs copyable values and a QSvgRenderer cannot be copied, hence
// the shared_ptr.
QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
QHash<CacheKey, QPixmap> pixmaps;

// Pixmaps and renderers go with the application, not at program exit when
// the window system they belong to is already gone.
void releaseCaches() {
  pixmaps.clear();
  renderers.clear();
}

void ensureReleasedWithApplication() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Qt runs post routines while the application object is being destroyed. The flag above keeps
  // the function from being registered on every iconPixmap call.
  qAddPostRoutine(releaseCaches);
}

// Parses each file on first use. The cache keeps ownership, so the returned pointer is valid only
// until releaseCaches runs.
QSvgRenderer* rendererFor(const QString& path) {
  auto it = renderers.find(path);
  if (it == renderers.end()) it = renderers.insert(path, std::make_shared<QSvgRenderer>(path));
  return it->get();
}

}  // namespace

bool hasFilledVariant(Icon icon) {
  const IconFile* f = fileOf(icon);
  return f && f->filled;
}

QString iconPath(Icon icon, IconStyle style) {
  const IconFile* f = fileOf(icon);
  if (!f) return {};
  // An icon without a filled file falls back to the outlined one. Icon::error in the filled style
  // gives error-fill.svg, but Icon::add gives add.svg in either style.
  const bool filled = style == IconStyle::filled && f->filled;
  return QStringLiteral(":/venquil/icons/%1%2.svg")
      .arg(QLatin1String(f->file), filled ? QStringLiteral("-fill") : QString());
}

// size is in logical pixels. Icon::none or a size of zero or less gives a null pixmap, which
// paintIcon checks for.
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio, IconStyle style) {
  if (icon == Icon::none || size <= 0) return {};
  // Done before the key is built, so filled and outlined requests for such an icon share one cache
  // entry.
  if (!hasFilledVariant(icon)) style = IconStyle::outlined;
  // Rendering happens at the physical size: 24 at a ratio of 1.5 makes a 36 pixel image.
  const int devicePixels = qRound(size * devicePixelRatio);
  // A window with thousands of rows paints the same few icons over and over;
  // the cache keeps that to a hash lookup. It is bounded by what the screens
  // use: icons x sizes x colours x screen densities.
  ensureReleasedWithApplication();
  auto& cache = pixmaps;
  const CacheKey key{icon, style, devicePixels, color.rgba()};
  if (auto it = cache.constFind(key); it != cache.cend()) return *it;

  QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is moved into the pixmap; a painter must
    // not outlive its device.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    rendererFor(iconPath(icon, style))->render(&p, QRectF(0, 0, devicePixels, devicePixels));
    // The symbols are black shapes: keep their coverage, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // Drops the whole cache instead of tracking which entries are old. Pixmaps already returned stay
  // valid, since QPixmap shares its data by reference count.
  if (cache.size() > 4096) cache.clear();
  cache.insert(key, pixmap);
  return pixmap;
}

void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color, IconStyle style) {
  // The icon is a square on the shorter side, rounded down: a 40 by 24.5 rectangle gets a 24 pixel
  // icon.
  const int size = qFloor(qMin(rect.width(), rect.height()));
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pm = iconPixmap(icon, size, color, dpr, style);
  if (pm.isNull()) return;
  // Snapped to whole device pixels: an icon drawn between pixels is blurred.
  const auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };
  // At a ratio of 1.5, a left edge of 10.5 is device pixel 15.75; it snaps to 16, which is 10.67
  // in logical units.
  const QPointF topLeft(snap(rect.center().x() - size / 2.0), snap(rect.center().y() - size / 2.0));
  painter.drawPixmap(topLeft, pm);
}

}  // namespace venquil::ui
