// The PNG writer on the pictures of a 15-minute NOAA pass (the decoder's defaults, 30 dB):
// its main image and every product, decoded once and held in memory; each iteration writes
// all seven again, as a decode with every product asked for does. The counter MB_per_s is
// the raw picture bytes written a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/Decoder.hpp"
#include "decoder/ProductList.hpp"
#include "image/ImageReader.hpp"
#include "image/PngWriter.hpp"
#include "support/BenchFolder.hpp"
#include "synth/Synth.hpp"

namespace {

using namespace pellmark;

struct TPicture {
  std::string Name;
  image::TPngKind Kind;
  image::TImage Image;
};

image::TPngKind KindOf(const image::TImage& image) {
  if (image.Depth == 16) return image::TPngKind::Grey16;
  return image.Channels == 4   ? image::TPngKind::Rgba8
         : image.Channels == 3 ? image::TPngKind::Rgb8
                               : image::TPngKind::Grey8;
}

class TPassPictures {
 public:
  TPassPictures() : folder_("image-bench") {
    synth::TSynthOptions options;
    options.Duration = 900;
    options.SnrDb = 30;
    const std::string wav = (folder_.Path() / "pass.wav").string();
    synth::WriteWave(wav, synth::Synthesise(options));
    decoder::TDecodeSettings settings;
    settings.Products = decoder::kAllProducts;
    settings.Model = "NOAA19";
    std::vector<std::string> warnings;
    const std::string output = (folder_.Path() / "pass.png").string();
    const decoder::TDecodeReport report = decoder::Decode({wav, output, {}}, settings, warnings);
    std::vector<std::string> names = report.Products;
    names.insert(names.begin(), output);
    for (const std::string& name : names) {
      image::TImage read = image::ReadPngStrictly(name);
      const image::TPngKind kind = KindOf(read);
      pictures_.push_back({name, kind, std::move(read)});
    }
    // Every product but the map-coloured infrared, which needs a placed map.
    if (pictures_.size() != std::size(decoder::kProductNames)) {
      throw std::runtime_error("the pass did not give every product");
    }
  }
  const std::vector<TPicture>& Pictures() const { return pictures_; }
  std::string Out(const TPicture& p) const { return p.Name + ".again.png"; }

 private:
  bench::TBenchFolder folder_;
  std::vector<TPicture> pictures_;
};

const TPassPictures& ThePictures() {
  static const TPassPictures pictures;
  return pictures;
}

void BM_ImageWritePassPngs(benchmark::State& state) {
  const TPassPictures& pass = ThePictures();
  double bytes = 0;
  for (const TPicture& p : pass.Pictures()) {
    bytes += static_cast<double>(p.Image.Values.size()) * (p.Image.Depth / 8);
  }
  for (auto _ : state) {
    for (const TPicture& p : pass.Pictures()) {
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(pass.Out(p).c_str(), "wb"),
                                                                 std::fclose);
      if (!file) throw std::runtime_error("cannot write " + pass.Out(p));
      const size_t samples = static_cast<size_t>(p.Image.Width) * static_cast<size_t>(p.Image.Channels);
      image::WritePng(file.get(), pass.Out(p), static_cast<uint32_t>(p.Image.Width),
                      static_cast<uint32_t>(p.Image.Height), p.Kind, [&](uint32_t y, uint8_t* row) {
                        const uint16_t* in = &p.Image.Values[y * samples];
                        if (p.Kind == image::TPngKind::Grey16) {
                          for (size_t x = 0; x < samples; ++x)
                            image::PutGrey16(row, static_cast<uint32_t>(x), in[x]);
                        } else {
                          for (size_t x = 0; x < samples; ++x) row[x] = static_cast<uint8_t>(in[x]);
                        }
                      });
    }
  }
  state.counters["MB_per_s"] =
      benchmark::Counter(bytes * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageWritePassPngs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
