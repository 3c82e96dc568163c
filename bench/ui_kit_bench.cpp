// The kit's costs that users feel: showing a list of 100,000 card rows, one
// scroll step of it, and switching a whole window from light to dark.
// Runs offscreen unless a platform is named in QT_QPA_PLATFORM.
#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/card_list.h"
#include "ui/gallery/gallery.h"
#include "ui/kit.h"

namespace {

using namespace venquil::ui;

class InvoiceRows : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 100'000; }
  QVariant data(const QModelIndex& index, int role) const override {
    switch (role) {
      case card_role::title:
        return QStringLiteral("Customer %1").arg(index.row());
      case card_role::subtitle:
        return QStringLiteral("2025-03-05 - Invoice %1").arg(index.row());
      case card_role::avatarIcon:
        return static_cast<int>(Icon::receiptLong);
      case card_role::trailingText:
        return QStringLiteral("$%1.00").arg(index.row() * 7 % 10'000);
      case card_role::trailingTone:
        return static_cast<int>(RowTone::success);
      case card_role::actions:
        return QVariantList{static_cast<int>(Icon::pictureAsPdf)};
      case card_role::hasMenu:
        return true;
      default:
        return {};
    }
  }
};

// From an empty view to the first complete picture of 100,000 rows: model
// set, layout, and the paint of what fits in a 1000 x 800 window.
void BM_CardListFirstPaint(benchmark::State& state) {
  InvoiceRows model;
  for (auto _ : state) {
    CardListView view;
    view.resize(1000, 800);
    view.setModel(&model);
    view.show();
    // grab paints every visible row now, as the first expose would.
    benchmark::DoNotOptimize(view.viewport()->grab());
    state.PauseTiming();
    view.hide();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CardListFirstPaint)->Unit(benchmark::kMillisecond);

// One wheel notch (three steps of the bar) and the repaint that follows, as
// the event loop does it: the view moves the pixels it has and paints the
// rows that came into sight.
void BM_CardListScrollStep(benchmark::State& state) {
  InvoiceRows model;
  CardListView view;
  view.resize(1000, 800);
  view.setModel(&model);
  view.show();
  QApplication::processEvents();
  QScrollBar* bar = view.verticalScrollBar();
  const int notch = 3 * bar->singleStep();
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  int direction = 1;
  for (auto _ : state) {
    if (bar->value() + notch * direction > bar->maximum() || bar->value() + notch * direction < 0) {
      direction = -direction;
    }
    bar->setValue(bar->value() + notch * direction);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_CardListScrollStep)->Unit(benchmark::kMicrosecond);

// The worst case of a scroll step: every visible row painted afresh.
void BM_CardListFullRepaint(benchmark::State& state) {
  InvoiceRows model;
  CardListView view;
  view.resize(1000, 800);
  view.setModel(&model);
  view.show();
  QApplication::processEvents();
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  for (auto _ : state) {
    bar->setValue(bar->value() + (bar->value() % 2 ? -bar->singleStep() : bar->singleStep()));
    benchmark::DoNotOptimize(view.viewport()->grab());
  }
}
BENCHMARK(BM_CardListFullRepaint)->Unit(benchmark::kMillisecond);

// The kit gallery (every widget, about 200 of them) switched between light
// and dark, including the repaint of the whole window.
void BM_WindowLightToDark(benchmark::State& state) {
  QScrollArea window;
  window.setWidgetResizable(true);
  window.setWidget(gallery::makeGalleryPage());
  window.resize(1280, 1000);
  window.show();
  QApplication::processEvents();
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light);
    // The switch posts updates and palette changes; the event loop applies
    // them and repaints everything on show.
    QApplication::processEvents();
  }
  Theme::instance().setBrightness(Brightness::light);
}
BENCHMARK(BM_WindowLightToDark)->Unit(benchmark::kMillisecond);

// The same switch with the whole window rendered into a picture afterwards:
// an upper bound that does not rely on what the event loop chose to paint.
void BM_WindowLightToDarkRendered(benchmark::State& state) {
  QScrollArea window;
  window.setWidgetResizable(true);
  window.setWidget(gallery::makeGalleryPage());
  window.resize(1280, 1000);
  window.show();
  QApplication::processEvents();
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light);
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.grab());
  }
  Theme::instance().setBrightness(Brightness::light);
}
BENCHMARK(BM_WindowLightToDarkRendered)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  installKit(app);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
