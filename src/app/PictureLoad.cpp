#include "app/PictureLoad.hpp"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace pellmark::app {

namespace {

// A file cut short reads as no image, with the reader's reason, never as the rows it had.
QImage ReadImage(const QString& path, QString& error) {
  if (!QFileInfo(path).isFile()) {
    error = path + ": the file is not there";
    return {};
  }
  QImageReader reader(path);
  reader.setAutoTransform(false);
  // Qt's allowance (256 MB) holds a picture of hours of lines; a file claiming more is
  // refused with a reason rather than allocated.
  QImage image = reader.read();
  if (image.isNull()) {
    error = path + ": cannot be read as a picture (" + reader.errorString() + ")";
    return {};
  }
  return image;
}

QImage OverlayImage(QImage overlay) {
  if (overlay.format() == QImage::Format_Indexed8 && overlay.colorCount() > 0) {
    // The tracker's bitmap: colour 0 is where nothing is drawn.
    overlay.setColor(0, qRgba(0, 0, 0, 0));
  }
  return overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TPictureResult LoadPicture(const TPictureRequest& request) {
  TPictureResult result;
  QImage picture = ReadImage(request.Picture, result.Error);
  if (picture.isNull()) return result;
  result.Full = picture.size();

  if (!request.Overlay.isEmpty()) {
    QString overlay_error;
    const QImage overlay = ReadImage(request.Overlay, overlay_error);
    if (overlay.isNull()) {
      result.Note = "No map drawn: " + overlay_error;
    } else if (overlay.size() != picture.size()) {
      result.Note = QString("No map drawn: the map is %1 x %2, the picture %3 x %4 (%5)")
                        .arg(overlay.width())
                        .arg(overlay.height())
                        .arg(picture.width())
                        .arg(picture.height())
                        .arg(request.Overlay);
    } else {
      // 16-bit grey (the temperature product) has no room for colour: the map needs RGB.
      picture = picture.convertToFormat(QImage::Format_RGB32);
      QPainter painter(&picture);
      painter.drawImage(0, 0, OverlayImage(overlay));
    }
  }

  if (request.Turn) picture = picture.mirrored(true, true);

  double scale = std::clamp(request.Zoom, kMinZoom, kMaxZoom);
  if (request.Fit.isValid() && !request.Fit.isEmpty()) {
    scale = std::min(double(request.Fit.width()) / picture.width(),
                     double(request.Fit.height()) / picture.height());
    scale = std::clamp(scale, kMinZoom, kMaxZoom);
  }
  result.Scale = scale;
  if (scale != 1.0) {
    const QSize size(std::max(1, int(picture.width() * scale + 0.5)),
                     std::max(1, int(picture.height() * scale + 0.5)));
    // Enlarged pixels stay sharp squares, so a line can be counted; reductions are smoothed.
    picture = picture.scaled(size, Qt::IgnoreAspectRatio,
                             scale < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  result.Image = std::move(picture);
  return result;
}

}  // namespace pellmark::app
