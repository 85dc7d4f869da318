#include "app/qt/shell_pictures_qt.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

#include "platform/resources/embedded_files.h"

namespace {

QImage EmbeddedImage(const char* AFileName) {
  const std::string_view Bytes = EmbeddedFile(AFileName);
  return QImage::fromData(reinterpret_cast<const uchar*>(Bytes.data()), static_cast<int>(Bytes.size()), "PNG");
}

// The glyphs are opaque pictures whose white pixels are the background.
QPixmap WhiteTransparent(const QImage& AImage) {
  QPixmap Pixmap = QPixmap::fromImage(AImage);
  if (!AImage.isNull()) Pixmap.setMask(QBitmap::fromImage(AImage.createMaskFromColor(qRgb(255, 255, 255))));
  return Pixmap;
}

}  // namespace

QIcon GlyphStripIcon(const char* AFileName) {
  const QImage Strip = EmbeddedImage(AFileName);
  const int Side = Strip.height();
  QIcon Icon;
  Icon.addPixmap(WhiteTransparent(Strip.copy(0, 0, Side, Side)), QIcon::Normal);
  Icon.addPixmap(WhiteTransparent(Strip.copy(Side, 0, Side, Side)), QIcon::Disabled);
  return Icon;
}

QIcon GlyphIcon(const char* AFileName) { return QIcon(WhiteTransparent(EmbeddedImage(AFileName))); }

QIcon TrayPicture(int AIndex) {
  return QIcon(QPixmap::fromImage(EmbeddedImage(AIndex == 1 ? "tray_running.png" : "tray_stopped.png")));
}

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(EmbeddedImage("icon_program.png"))); }
