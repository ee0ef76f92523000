#pragma once
// Gallery thumbnails: a decoded image (8-bit grey PNG or JPEG as the decoder writes them, or a
// colour product or map) read back, cut to its image fields when it is a NOAA picture, shrunk by
// averaging boxes of pixels to at most kThumbnailWidth columns with its aspect kept, and written
// as a JPEG, grey or colour as the image is, under a temporary name that is renamed when complete. Any
// failure (unreadable image, full disk) throws std::runtime_error naming the file and leaves no thumbnail.
#include <cstdint>
#include <string>
#include <vector>

namespace pellmark::archive {

inline constexpr uint32_t kThumbnailWidth = 320;

struct TPicture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Channels = 1;        // 1 grey, 3 red, green and blue
  std::vector<uint8_t> Pixels;  // row by row, the channels of a pixel together
};

// The image as grey, or as RGB when it has colour (transparency laid on black); a JPEG is read
// at the smallest scale that keeps at least min_width columns, which is all a thumbnail needs.
TPicture ReadImage(const std::string& path, uint32_t min_width);

// Box-averaged to at most max_width columns (never enlarged).
TPicture Shrink(const TPicture& picture, uint32_t max_width);

// A grey NOAA picture (a decoded line, 2080 words wide) as its two image fields side by side,
// without the sync, space and telemetry columns; any other picture as it is.
TPicture ImageFields(const TPicture& picture);

// Writes the thumbnail of image at thumbnail (of its image fields) (a .jpg name). An existing thumbnail is
// replaced only when asked (its image was decoded again); otherwise the write fails and it stays.
void WriteThumbnail(const std::string& image, const std::string& thumbnail, bool replace = false);

}  // namespace pellmark::archive
