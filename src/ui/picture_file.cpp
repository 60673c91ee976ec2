#include "ui/picture_file.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "core/file_io.h"

namespace zarp {

namespace {

// The dots per inch the window's picture is drawn at. Fonts given in points take their pixel size
// from the device, so every export device gets this resolution too and its texts come out as large
// against the drawing as on the screen; the chosen resolution goes into the file separately.
int pictureDpi() {
    return QImage(1, 1, QImage::Format_RGB32).logicalDpiY();
}

// Pictures are drawn into memory and saved as every file of the program is (see SavedFile).
bool saveBytes(const std::string& path, const QByteArray& bytes) {
    return saveFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).empty();
}

bool writePng(const std::string& path, int width, int height, const PictureExportSettings& e,
              const QString& title, const std::function<void(QPainter&, double)>& paint) {
    QImage img(exportedPixels(width, e.scale), exportedPixels(height, e.scale), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paint(p, e.scale);
    }
    const int dotsPerMetre = static_cast<int>(std::lround(e.dpi / 0.0254));
    img.setDotsPerMeterX(dotsPerMetre);
    img.setDotsPerMeterY(dotsPerMetre);
    img.setText("Title", title);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return img.save(&buffer, "PNG") && saveBytes(path, bytes);
}

bool writeSvg(const std::string& path, int width, int height, const PictureExportSettings& e,
              const QString& title, const std::function<void(QPainter&, double)>& paint) {
    const int w = exportedPixels(width, e.scale), h = exportedPixels(height, e.scale);
    const int dpi = pictureDpi();
    // The drawing is w x h units; its printed size (the size attribute, in millimetres from the
    // generator's resolution) is w x h dots at the chosen resolution.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(dpi);
    svg.setSize(QSize(exportedPixels(w, static_cast<double>(dpi) / e.dpi),
                      exportedPixels(h, static_cast<double>(dpi) / e.dpi)));
    svg.setViewBox(QRect(0, 0, w, h));
    svg.setTitle(title);
    svg.setDescription("ZARP");
    QPainter p;
    if (!p.begin(&svg)) return false;
    paint(p, e.scale);
    return p.end() && saveBytes(path, bytes);
}

bool writePdf(const std::string& path, int width, int height, const PictureExportSettings& e,
              const QString& title, const std::function<void(QPainter&, double)>& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    const QSize page(exportedPoints(width, e), exportedPoints(height, e));
    pdf.setPageLayout(QPageLayout(QPageSize(page, title, QPageSize::ExactMatch), QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0)));
    pdf.setResolution(pictureDpi());
    pdf.setTitle(title);
    pdf.setCreator("ZARP");
    QPainter p;
    if (!p.begin(&pdf)) return false;
    // The page is the exported pixels at the chosen resolution, rounded to whole points: the picture
    // keeps its proportions and fills the page up to a fraction of a point.
    const double dotsPerPoint = pictureDpi() / 72.0;
    paint(p, std::min(page.width() * dotsPerPoint / width, page.height() * dotsPerPoint / height));
    return p.end() && saveBytes(path, bytes);
}

}  // namespace

bool writePictureFile(const std::string& path, PictureFormat format, int width, int height,
                      const PictureExportSettings& e, const QString& title,
                      const std::function<void(QPainter&, double)>& paint) {
    switch (format) {
        case PictureFormat::Svg:
            return writeSvg(path, width, height, e, title, paint);
        case PictureFormat::Pdf:
            return writePdf(path, width, height, e, title, paint);
        case PictureFormat::Png:
            break;
    }
    return writePng(path, width, height, e, title, paint);
}

}  // namespace zarp
