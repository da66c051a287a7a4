#include "terminal/terminal_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstring>

namespace {

// 96 dots per inch in dots per metre.
constexpr int kDesignDotsPerMeter = 3780;

// A screen full of different cells needs at most 1920 pictures; beyond this
// many the cache holds pictures no longer on the screen.
constexpr qsizetype kMaxCachedCells = 8192;

void SetDesignResolution(QImage& image) {
  image.setDotsPerMeterX(kDesignDotsPerMeter);
  image.setDotsPerMeterY(kDesignDotsPerMeter);
}

// `over` laid on `base` with coverage 0-255, channel by channel, rounded.
TCellColour Blend(TCellColour base, TCellColour over, unsigned coverage) {
  if (coverage == 0) return base;
  if (coverage == 255) return over;
  TCellColour result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned b = (base >> shift) & 0xFF, o = (over >> shift) & 0xFF;
    result |= ((b * (255 - coverage) + o * coverage + 127) / 255) << shift;
  }
  return result;
}

}  // namespace

QFont TerminalFont() {
  QFont font;
  font.setFamilies({"Courier New", "Liberation Mono"});
  font.setPointSize(12);
  font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  font.setFixedPitch(true);
  return font;
}

QImage NewTerminalSurface() {
  QImage surface(kTerminalSurfaceWidth, kTerminalSurfaceHeight, QImage::Format_RGB32);
  SetDesignResolution(surface);
  surface.fill(Qt::white);
  return surface;
}

void InvertCells(QImage& surface, int row, int firstColumn, int lastColumn) {
  if (firstColumn > lastColumn) return;
  // From the first cell's left outline to where the next cell's outline
  // starts; the last column's interior reaches one pixel further.
  const QPoint first = TerminalCellOrigin(row, firstColumn), last = TerminalCellOrigin(row, lastColumn);
  const int left = first.x() - 1;
  const int right = last.x() + (lastColumn == TSystemTerminal::Columns ? 11 : 10);
  for (int y = first.y(); y < first.y() + kTerminalCellPictureHeight; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(surface.scanLine(y));
    for (int x = left; x < right; ++x) line[x] ^= 0x00FFFFFFu;
  }
}

TTerminalRenderer::TTerminalRenderer() : Masks_(8 * 128), MaskMade_(8 * 128, false) {
  QImage probe(1, 1, QImage::Format_RGB32);
  SetDesignResolution(probe);
  for (int style = 0; style < 8; ++style) {
    QFont font = TerminalFont();
    font.setBold(style & StyleBold);
    font.setItalic(style & StyleItalic);
    font.setUnderline(style & StyleUnderline);
    Fonts_[style] = font;
    Ascents_[style] = QFontMetrics(font, &probe).ascent();
  }
}

const TTerminalRenderer::TGlyphMask& TTerminalRenderer::GlyphMask(uint8_t character, TFontStyles style) {
  const size_t index = size_t(style & 7) * 128 + (character & 0x7F);
  TGlyphMask& mask = Masks_[index];
  if (MaskMade_[index]) return mask;
  // White on black: the red channel is then the coverage.
  QImage picture(kTerminalCellPictureWidth, kTerminalCellPictureHeight, QImage::Format_RGB32);
  SetDesignResolution(picture);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    painter.setFont(Fonts_[style]);
    painter.setPen(Qt::white);
    // The text origin is one pixel in from the picture's left edge, at its top.
    painter.drawText(QPoint(1, Ascents_[style]), QString(QChar(character)));
  }
  for (int y = 0; y < kTerminalCellPictureHeight; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < kTerminalCellPictureWidth; ++x)
      mask[y * kTerminalCellPictureWidth + x] = uint8_t(qRed(line[x]));
  }
  MaskMade_[index] = true;
  return mask;
}

const TTerminalRenderer::TCellPicture& TTerminalRenderer::CellPicture(quint64 key, uint8_t character,
                                                                      TFontStyles style,
                                                                      TCellColour foreground,
                                                                      TCellColour background) {
  if (const auto it = Cells_.constFind(key); it != Cells_.constEnd()) return *it;
  if (Cells_.size() >= kMaxCachedCells) Cells_.clear();

  const TGlyphMask& mask = GlyphMask(character, style);
  TCellPicture picture;
  for (int y = 0; y < kTerminalCellPictureHeight; ++y)
    for (int x = 0; x < kTerminalCellPictureWidth; ++x) {
      const bool outline =
          x == 0 || y == 0 || x == kTerminalCellPictureWidth - 1 || y == kTerminalCellPictureHeight - 1;
      const int i = y * kTerminalCellPictureWidth + x;
      picture[i] = 0xFF000000u | Blend(outline ? TerminalColors::White : background, foreground, mask[i]);
    }
  return *Cells_.insert(key, picture);
}

void TTerminalRenderer::Render(const TSystemTerminal& terminal, QImage& surface, TTerminalRows rows) {
  if (surface.size() != QSize(kTerminalSurfaceWidth, kTerminalSurfaceHeight) ||
      surface.format() != QImage::Format_RGB32) {
    surface = NewTerminalSurface();
    rows.set();  // a new surface is blank everywhere
  }
  const bool showCursor = terminal.CursorPhase();
  const int cursorRow = terminal.CursorRow(), cursorColumn = terminal.CursorColumn();
  uchar* const bits = surface.bits();
  const qsizetype stride = surface.bytesPerLine();
  quint64 lastKey = ~quint64(0);
  const TCellPicture* picture = nullptr;

  for (int row = 1; row <= TSystemTerminal::Rows; ++row) {
    if (!rows.test(size_t(row - 1))) continue;
    for (int column = 1; column <= TSystemTerminal::Columns; ++column) {
      uint8_t character = terminal.CharAt(row, column);
      if (showCursor && row == cursorRow && column == cursorColumn) character = terminal.CursorGlyph();
      const TFontStyles style = terminal.StyleAt(row, column) & 7;
      const TCellColour foreground = terminal.ForegroundAt(row, column) & 0xFFFFFF;
      const TCellColour background = terminal.BackgroundAt(row, column) & 0xFFFFFF;
      const quint64 key =
          quint64(character) | quint64(style) << 8 | quint64(foreground) << 11 | quint64(background) << 35;
      // Runs of equal cells (blank stretches above all) skip the look-up.
      if (key != lastKey) {
        picture = &CellPicture(key, character, style, foreground, background);
        lastKey = key;
      }
      // Left to right and top to bottom, so each cell covers its left
      // neighbour's right edge, as the outlines are meant to overlap.
      const QPoint origin = TerminalCellOrigin(row, column);
      uchar* target = bits + origin.y() * stride + (origin.x() - 1) * 4;
      for (int y = 0; y < kTerminalCellPictureHeight; ++y, target += stride)
        std::memcpy(target, picture->data() + y * kTerminalCellPictureWidth, kTerminalCellPictureWidth * 4);
    }
  }
}
