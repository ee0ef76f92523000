#pragma once
// Reading a picture for the Pictures tab and making what is shown of it: the map drawn over it,
// the whole turned by 180 degrees, scaled to the zoom. Pure work on files and images, so it runs
// on a worker thread and the window (and a run in it) never waits for a large picture.
//
// A file that is missing, not a picture or cut short gives no image and an Error that names the
// file and what is wrong with it; a map that cannot be read or is not the picture's size is left
// out and a Note says why, the picture is still shown.
#include <QImage>
#include <QSize>
#include <QString>

namespace pellmark::app {

struct TPictureRequest {
  QString Picture;
  // Drawn over the picture when set: an RGBA map, or a palettised one whose colour 0 is the
  // transparent one (the tracker's overlay bitmap).
  QString Overlay;
  bool Turn = false;
  // Shown at this scale; when Fit is valid the picture is scaled to fit in it instead.
  double Zoom = 1.0;
  QSize Fit;
};

struct TPictureResult {
  QImage Image;  // null when the picture could not be read
  QSize Full;    // the picture's own size
  double Scale = 1.0;
  QString Error;
  QString Note;
};

// The smallest and largest scale shown: beyond them a picture is a dot or a few pixels.
inline constexpr double kMinZoom = 1.0 / 16;
inline constexpr double kMaxZoom = 16.0;

TPictureResult LoadPicture(const TPictureRequest& request);

}  // namespace pellmark::app
