// A picked picture made ready for a record (read, decoded, scaled and
// encoded: the work that runs off the UI thread), and the currency picker's
// search over ICU's table.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "services/currencies.h"
#include "services/picture_decode.h"

namespace {

// A photo-sized picture with gradients and grain, as a camera's file would be.
QString photo(const QTemporaryDir& dir, const char* format, int width, int height) {
  // RGB32 keeps each pixel as one 32-bit QRgb, which is what lets the loop below write a scan line
  // through a QRgb pointer.
  QImage image(width, height, QImage::Format_RGB32);
  // The fixed seed gives the same grain on every run, so the file written, and the work of reading
  // it back, stays comparable between runs.
  QRandomGenerator random(11);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int grain = static_cast<int>(random.bounded(24));
      // One grain value, 0 to 23, is added to all three channels. The remainder keeps each within
      // 0 to 255: at x = 3999 of 4000, red is 254 before grain, and a grain of 10 makes 264, which
      // wraps to 8.
      line[x] = qRgb((x * 255 / width + grain) % 256, (y * 255 / height + grain) % 256, (x + y + grain) % 256);
    }
  }
  const QString path = dir.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
  image.save(path, format, 90);
  return path;
}

void importPhoto(benchmark::State& state, const char* format, int maxSide) {
  // The decoder is installed before the first import, and the photo is written before the loop, so
  // neither counts in the timing. The directory has to outlive the loop, because QTemporaryDir
  // deletes its contents when destroyed.
  venquil::pictures::installDecoder(&venquil::pictures::imageDecoder());
  QTemporaryDir dir;
  const QString path = photo(dir, format, 4000, 3000);
  for (auto _ : state) {
    const venquil::pictures::Imported imported = venquil::pictures::importFile(path, maxSide);
    if (!imported.error.isEmpty()) state.SkipWithError(imported.error.toStdString().c_str());
    benchmark::DoNotOptimize(imported.value);
    state.counters["value_kib"] = static_cast<double>(imported.value.size()) / 1024.0;
  }
}

void BM_JpegPhotoAsProfilePicture(benchmark::State& state) { importPhoto(state, "JPEG", 512); }
void BM_JpegPhotoAsLogo(benchmark::State& state) { importPhoto(state, "JPEG", 256); }
void BM_PngPhotoAsProfilePicture(benchmark::State& state) { importPhoto(state, "PNG", 512); }

void BM_CurrencySearch(benchmark::State& state) {
  // The table is fetched once out here, so the loop times the filtering alone.
  const QList<venquil::Currency>& all = venquil::isoCurrencies();
  for (auto _ : state) {
    benchmark::DoNotOptimize(venquil::filterCurrencies(all, QStringLiteral("dol")));
  }
}

}  // namespace

BENCHMARK(BM_JpegPhotoAsProfilePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPhotoAsLogo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPhotoAsProfilePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrencySearch)->Unit(benchmark::kMicrosecond);
