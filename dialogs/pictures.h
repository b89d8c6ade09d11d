#pragma once
// The program's own pictures, drawn as SVG and compiled into the executable. The toolbar
// pictures keep the order of the data module's picture list, so an action refers to its
// picture by the same index everywhere.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

namespace pictures {

// Indexes of the toolbar picture list.
enum TToolPicture { tpExit = 0, tpSpreadsheet = 1, tpAbout = 2 };
inline constexpr int kToolPictureCount = 3;

// 16 x 16 toolbar picture number `index` (0 exit, 1 spreadsheet export, 2 About); an index
// outside the list gives a null icon.
QIcon ToolPicture(int index);

// The main window's icon (16 x 16 drawing, sharp at larger sizes too).
QIcon MainIcon();

// 48 x 48 picture of message type `type` (0 warning, 1 error, 2 information,
// 3 confirmation); false for any other type.
bool DrawMessagePicture(QPainter& painter, const QRectF& target, int type);

// Small button glyphs.
QIcon TickGlyph();
QIcon CrossGlyph();

// Any picture of the set by file name (for example "tool_exit.svg") at the given size in
// device-independent pixels; a null pixmap when there is no such picture.
QPixmap Render(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

} // namespace pictures
