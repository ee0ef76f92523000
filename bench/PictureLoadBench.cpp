// What the Pictures tab's worker spends on one picture of a long pass: reading the decoder's
// 2080-wide grey PNG, drawing the RGBA map over it, turning it and scaling it to the view. It
// runs off the window's thread; this says how long a user waits for the picture to appear.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include "app/PictureLoad.hpp"

namespace {

struct TFixture {
  QTemporaryDir dir;
  QString picture, overlay;
  explicit TFixture(int lines) {
    QImage grey(2080, lines, QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
      uchar* row = grey.scanLine(y);
      for (int x = 0; x < 2080; ++x) row[x] = uchar((x * 7 + y * 3) & 255);
    }
    picture = dir.filePath("pass.png");
    grey.save(picture);
    QImage map(2080, lines, QImage::Format_ARGB32);
    map.fill(Qt::transparent);
    for (int y = 0; y < lines; y += 37) {
      for (int x = 0; x < 2080; ++x) map.setPixel(x, y, qRgba(255, 255, 0, 255));
    }
    overlay = dir.filePath("pass-map-overlay.png");
    map.save(overlay);
  }
};

// Lines: a 15-minute pass has 1800, a long archive pass a few thousand.
void BM_LoadPictureFitted(benchmark::State& state) {
  const TFixture fixture(int(state.range(0)));
  pellmark::app::TPictureRequest request;
  request.Picture = fixture.picture;
  request.Overlay = state.range(1) ? fixture.overlay : QString();
  request.Turn = true;
  request.Fit = QSize(680, 290);
  for (auto _ : state) benchmark::DoNotOptimize(pellmark::app::LoadPicture(request));
}
BENCHMARK(BM_LoadPictureFitted)
    ->Args({1800, 0})
    ->Args({1800, 1})
    ->Args({7200, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Reading and painting images needs the GUI library set up, not a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
