#include "companions/CompanionSupport.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "synth/Wave.hpp"

namespace pellmark::test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> DunmerrowArgs(const std::vector<std::string>& args) {
  std::vector<std::string> all = {DUNMERROW_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

TProgramRun RunDunmerrow(const std::vector<std::string>& args) {
  return RunProcess({DunmerrowArgs(args), {}, {}});
}

pid_t StartDunmerrow(const std::vector<std::string>& args) {
  return StartProcess({DunmerrowArgs(args), {}, {}}, "/dev/null", "/dev/null");
}

TGrey ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("not a PNG: " + path.string());
  image.format = PNG_FORMAT_GRAY;
  TGrey grey{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  grey.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.Pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("unreadable PNG: " + path.string());
  }
  return grey;
}

TGrey ReadJpeg(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  TGrey grey{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  grey.Pixels.resize(static_cast<size_t>(grey.Width) * grey.Height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = grey.Pixels.data() + static_cast<size_t>(cinfo.output_scanline) * grey.Width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return grey;
}

void WritePng(const fs::path& path, const TGrey& grey) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(grey.Width);
  image.height = static_cast<png_uint_32>(grey.Height);
  image.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&image, path.c_str(), 0, grey.Pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

int SyncAColumn(const uint8_t* row, int width) {
  int best = 0;
  long best_value = -1L << 40;
  for (int k = 0; k + 28 <= width; ++k) {
    long c = 0;
    for (int m = 0; m < 7; ++m)
      c += row[k + 4 * m] + row[k + 4 * m + 1] - row[k + 4 * m + 2] - row[k + 4 * m + 3];
    if (c > best_value) best_value = c, best = k;
  }
  return best;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

void WriteRecording(const fs::path& path, const synth::TSynthOptions& options) {
  synth::WriteWave(path, synth::Synthesise(options));
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pellmark::test
