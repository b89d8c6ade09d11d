#include "dialogs/pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

// The resource file belongs to a static library: nothing references its registration
// object, so it has to be pulled in by name, once, before the first lookup.
static void InitPictureResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)done;
}

namespace pictures {
namespace {

QString PathOf(const QString& name) { return QStringLiteral(":/pictures/") + name; }

const std::array<const char*, kToolPictureCount> kToolFiles = {
    "tool_exit.svg", "tool_spreadsheet.svg", "tool_about.svg"};

const std::array<const char*, 4> kMessageFiles = {
    "msg_warning.svg", "msg_error.svg", "msg_information.svg", "msg_confirmation.svg"};

// Icons are built from pixmaps rendered here rather than through Qt's SVG icon engine
// plugin, which is a separate package on some systems; 1x and 2x cover normal and high
// density screens.
QIcon IconOf(const QString& name, int side) {
  QIcon icon;
  for (qreal dpr : {1.0, 2.0}) {
    QPixmap pm = Render(name, QSize(side, side), dpr);
    if (pm.isNull()) return {};
    icon.addPixmap(pm);
  }
  return icon;
}

} // namespace

QPixmap Render(const QString& name, QSize size, qreal devicePixelRatio) {
  InitPictureResources();
  QSvgRenderer renderer(PathOf(name));
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pm(size * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  return pm;
}

QIcon ToolPicture(int index) {
  if (index < 0 || index >= kToolPictureCount) return {};
  return IconOf(QString::fromLatin1(kToolFiles[static_cast<std::size_t>(index)]), 16);
}

QIcon MainIcon() {
  QIcon icon = IconOf(QStringLiteral("app_icon.svg"), 16);
  // Window managers and task bars ask for larger sizes; the drawing scales cleanly.
  for (int side : {32, 48}) icon.addPixmap(Render(QStringLiteral("app_icon.svg"), QSize(side, side)));
  return icon;
}

bool DrawMessagePicture(QPainter& painter, const QRectF& target, int type) {
  if (type < 0 || type >= static_cast<int>(kMessageFiles.size())) return false;
  InitPictureResources();
  QSvgRenderer renderer(PathOf(QString::fromLatin1(kMessageFiles[static_cast<std::size_t>(type)])));
  if (!renderer.isValid()) return false;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, target);
  painter.restore();
  return true;
}

QIcon TickGlyph() { return IconOf(QStringLiteral("glyph_tick.svg"), 16); }
QIcon CrossGlyph() { return IconOf(QStringLiteral("glyph_cross.svg"), 16); }

} // namespace pictures
