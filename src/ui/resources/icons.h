#pragma once
// The main window's image list: our own pictures, addressed by the index the
// command table and the drive panels use. Indices without a picture give a
// null icon or pixmap.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <vector>

// The image list's picture size.
inline constexpr int KestrelIconSize = 24;

// Every index that has a picture, ascending.
std::vector<int> kestrelIconIndices();

// The picture at `size` × `size` pixels (drawn from its vector source, so any
// size is sharp); null for an index without a picture.
QPixmap kestrelPixmap(int index, int size = KestrelIconSize);

// The picture for toolbar buttons and menu entries, with sizes for higher
// screen resolutions; the disabled look is derived by Qt.
QIcon kestrelIcon(int index);
