/*
 * Paints a scrollable disassembly listing whose first line is the address Top rather than a pixel
 * offset. Every kind of scrolling (bar, wheel, keys, page steps) becomes a new top address, and
 * refresh() then decodes just enough lines from Source to fill the viewport. Lines holds that
 * decoded window and is the state shared by painting, hit testing and cursor moves, so it only
 * matches the view after a refresh. Forward steps decode one instruction to find the next address,
 * and backward steps ask InstructionsBefore, falling back to one byte. Cursor moves and breakpoint
 * toggles leave the view through its signals.
 */
#include "windows/disassembly_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "windows/inspection_widgets.h"

namespace {

// A 10-point font; the monospace style hint and fixed pitch still ask for a monospaced face when
// none of the named families is installed.
QFont CodeFont() {
  QFont font;
  // Named fallbacks: fontconfig would put a proportional face in place of a
  // missing monospaced one.
  font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Droid Sans Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(10);
  return font;
}

// Columns in characters after the margin: address, bytes, instruction, cycles.
constexpr int AddressColumn = 1;
// Each column(n) in paintEvent turns a character count n into margin + n * CharWidth, minus the
// sideways scroll.
constexpr int BytesColumn = 7;
constexpr int TextColumn = 20;
constexpr int CyclesColumn = 52;
// LineCharacters plus the address column's offset sets the content width that MeasureFont gives
// the horizontal bar.
constexpr int LineCharacters = 60;

}  // namespace

TDisassemblyView::TDisassemblyView(TSource source, QWidget* parent)
    : QAbstractScrollArea(parent), Source(std::move(source)) {
  setFont(CodeFont());
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The range covers the 16-bit address space so the bar's value can be the top address itself;
  // its actions go through ScrollBarAction instead of Qt's pixel scrolling.
  verticalScrollBar()->setRange(0, 0xFFFF);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TDisassemblyView::ScrollBarAction);
  // Measured here so Geometry and CharWidth hold real values before the first resize calls
  // refresh.
  MeasureFont();
}

// Derives all pixel geometry from the current font. The width of '0' serves for every character, a
// line is the font height plus 2 pixels, and the margin is at least 16 pixels and 2 more than a
// line so the breakpoint dot fits. For example, a 14-pixel font gives LineHeight 16 and
// MarginWidth 18. The horizontal range is how far the content is wider than the viewport, or 0
// when it fits.
void TDisassemblyView::MeasureFont() {
  BoldFont = font();
  BoldFont.setBold(true);
  const QFontMetrics metrics(font());
  CharWidth = metrics.horizontalAdvance('0');
  Ascent = metrics.ascent();
  Geometry.LineHeight = metrics.height() + 2;
  Geometry.MarginWidth = std::max(16, Geometry.LineHeight + 2);
  const int contentWidth = Geometry.MarginWidth + (LineCharacters + AddressColumn) * CharWidth;
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

// Whole lines only: a 100-pixel viewport with 16-pixel lines gives 6. The result is never below 1,
// so paging and the quarter-view offsets stay positive even in a tiny window.
int TDisassemblyView::fullLineCount() const {
  return std::max(1, viewport()->height() / std::max(1, Geometry.LineHeight));
}

QRect TDisassemblyView::lineRect(int line) const {
  return QRect(0, line * Geometry.LineHeight, viewport()->width(), Geometry.LineHeight);
}

void TDisassemblyView::refresh() {
  // One line more than fits, so a partly visible last line is decoded and painted too.
  const size_t count = size_t(fullLineCount()) + 1;
  Lines = DisassemblyLines(Top, count, Source.Read, Source.Symbols(), Source.ProgramCounter(),
                           Source.Breakpoints());
  // Keeps setValue from reaching the scroll area's own handling through the bar's signals, since
  // Top already decided where the view is.
  const QSignalBlocker block(verticalScrollBar());
  // The page step only sizes the slider handle; actual paging is done by ScrollBarAction.
  verticalScrollBar()->setPageStep(std::max(1, 3 * fullLineCount()));
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setValue(Top);
  viewport()->update();
}

void TDisassemblyView::SetTop(uint16_t top) {
  Top = top;
  refresh();
}

void TDisassemblyView::followProgramCounter() {
  const uint16_t pc = Source.ProgramCounter();
  // The cursor only follows the program counter when none has been set yet.
  if (!Cursor) Cursor = pc;
  refresh();
  // Looked up after the refresh, so the current program counter's line is among Lines.
  const int line = LineOfAddress(Lines, pc);
  // Well inside the view: leave it where the user has it.
  if (line >= 0 && line < fullLineCount() - 1) return;
  // The view is rebuilt with about a quarter of the view's lines before the program counter, for
  // example 3 in a 12-line view. The old Top is passed along as well.
  SetTop(TopAround(pc, size_t(std::max(1, fullLineCount() / 4)), Source.Read, Source.Symbols(), Top));
}

// Unlike followProgramCounter, this always moves the view, with a quarter view of lines above the
// address.
void TDisassemblyView::showAddress(uint16_t address) {
  Cursor = address;
  SetTop(TopAround(address, size_t(std::max(1, fullLineCount() / 4)), Source.Read, Source.Symbols()));
  emit cursorMoved(address);
}

// Only repaints: the cursor is not scrolled into view here, unlike MoveCursorLines.
void TDisassemblyView::setCursorAddress(uint16_t address) {
  Cursor = address;
  viewport()->update();
  emit cursorMoved(address);
}

// When no instruction is found to end at the address, it steps back one byte so backward scrolling
// never stalls. At address 0 the uint16_t cast wraps to 0xFFFF.
uint16_t TDisassemblyView::LineBefore(uint16_t address) const {
  const std::vector<uint16_t> before = InstructionsBefore(address, 1, Source.Read, Source.Symbols());
  return before.empty() ? uint16_t(address - 1) : before.front();
}

// Tries the address and the three after it; the unsigned difference keeps the loop finite across
// the wrap from 0xFFFF to 0. If none of them has an instruction before it, the dragged address is
// used unchanged.
uint16_t TDisassemblyView::AlignedTop(uint16_t address) const {
  // A dragged scroll bar lands anywhere: take the first address on from it
  // that the code before it decodes into.
  for (uint16_t a = address; uint16_t(a - address) < 4; ++a)
    if (!InstructionsBefore(a, 1, Source.Read, Source.Symbols()).empty()) return a;
  return address;
}

// Positive counts walk forward by each decoded instruction's length, and negative counts walk back
// through LineBefore; only one of the loops runs for a given sign.
void TDisassemblyView::ScrollLines(int lines) {
  uint16_t top = Top;
  for (int i = 0; i < lines; ++i) top = DisassembleNoWrap(top, Source.Read).NextAddress();
  for (int i = 0; i > lines; --i) top = LineBefore(top);
  SetTop(top);
}

void TDisassemblyView::MoveCursorLines(int lines) {
  // With no cursor yet, movement starts at the top line.
  uint16_t cursor = Cursor.value_or(Top);
  for (int i = 0; i < lines; ++i) cursor = DisassembleNoWrap(cursor, Source.Read).NextAddress();
  for (int i = 0; i > lines; --i) cursor = LineBefore(cursor);
  Cursor = cursor;
  // Lines is still the decoded window from before this move, so the lookup tells whether the new
  // cursor is already shown. Index fullLineCount, the partly visible last line, counts as out of
  // view.
  const int line = LineOfAddress(Lines, cursor);
  if (line < 0 || line >= fullLineCount()) {
    // Out of view: scroll by as much as the cursor moved, or show it afresh
    // when it went far.
    if (std::abs(lines) <= 1)
      ScrollLines(lines);
    else
      SetTop(TopAround(cursor, size_t(std::max(1, fullLineCount() / 4)), Source.Read, Source.Symbols()));
    // If neither move put the cursor into the decoded lines, the view is rebuilt with a single
    // line before it.
    if (LineOfAddress(Lines, cursor) < 0) SetTop(TopAround(cursor, 1, Source.Read, Source.Symbols()));
  }
  viewport()->update();
  emit cursorMoved(cursor);
}

// Carries each bar action out in address terms. Steps and pages go by decoded lines, a page being
// one line short of the view so one line stays shown. The ends jump to 0 and 0xFFFF, and a drag is
// aligned by AlignedTop.
void TDisassemblyView::ScrollBarAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ScrollLines(1); break;
    case QAbstractSlider::SliderSingleStepSub: ScrollLines(-1); break;
    case QAbstractSlider::SliderPageStepAdd: ScrollLines(fullLineCount() - 1); break;
    case QAbstractSlider::SliderPageStepSub: ScrollLines(-(fullLineCount() - 1)); break;
    case QAbstractSlider::SliderToMinimum: SetTop(0); break;
    case QAbstractSlider::SliderToMaximum: SetTop(0xFFFF); break;
    case QAbstractSlider::SliderMove: SetTop(AlignedTop(uint16_t(bar->sliderPosition()))); break;
    default: return;
  }
  // The bar shows where the view went, not where its own step would be.
  bar->setSliderPosition(Top);
}

// The viewport is repainted rather than scrolled because paintEvent reads the horizontal bar's
// value itself.
void TDisassemblyView::scrollContentsBy(int dx, int) {
  // Vertical moves go through the top address; only sideways scrolling moves
  // the painted lines.
  if (dx) viewport()->update();
}

bool TDisassemblyView::viewportEvent(QEvent* event) {
  // Re-measures so CharWidth, Ascent and Geometry match the new font; Lines keeps its old count
  // until the next refresh.
  if (event->type() == QEvent::FontChange) MeasureFont();
  return QAbstractScrollArea::viewportEvent(event);
}

void TDisassemblyView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new size changes fullLineCount and the horizontal range, so both are recomputed and the
  // lines decoded again.
  MeasureFont();
  refresh();
}

void TDisassemblyView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
  const int h = Geometry.LineHeight;
  const int m = Geometry.MarginWidth;
  const int shift = horizontalScrollBar()->value();
  painter.fillRect(QRect(0, 0, m, viewport()->height()), ToQColor(DisassemblyColour::Margin));
  // Example: MarginWidth 18, CharWidth 8 and no sideways scroll put the instruction text at 18 +
  // 20 * 8 = 178.
  auto column = [&](int characters) { return m - shift + characters * CharWidth; };

  for (size_t i = 0; i < Lines.size(); ++i) {
    const TDisassemblyLine& line = Lines[i];
    const QRect rect = lineRect(int(i));
    // Highlights start after the margin so they never cover the breakpoint dot or arrow.
    const QRect text(m, rect.top(), rect.width() - m, h);
    if (line.IsLabel) {
      painter.setFont(BoldFont);
      painter.setPen(ToQColor(DisassemblyColour::LabelText));
      painter.drawText(column(AddressColumn), rect.top() + 1 + Ascent, QString::fromStdString(line.Label));
      continue;
    }
    // The program counter's fill wins over the cursor's; a line that is both gets the frame below
    // instead.
    if (line.AtProgramCounter)
      painter.fillRect(text, ToQColor(DisassemblyColour::ProgramCounterLine));
    else if (Cursor && *Cursor == line.Address)
      painter.fillRect(text, ToQColor(DisassemblyColour::CursorLine));
    if (Cursor && *Cursor == line.Address && line.AtProgramCounter) {
      // Both: the cursor as a frame around the green line.
      painter.setPen(ToQColor(DisassemblyColour::CursorLine).darker(130));
      painter.drawRect(text.adjusted(0, 0, -1, -1));
    }
    painter.setFont(font());
    // One pixel below the line's top, inside the two spare pixels LineHeight adds.
    const int baseline = rect.top() + 1 + Ascent;
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(column(AddressColumn), baseline, QString::fromStdString(line.AddressText));
    painter.drawText(column(BytesColumn), baseline, QString::fromStdString(line.BytesText));
    // Instructions not marked Defined are drawn in their own colour.
    painter.setPen(line.Instruction.Defined ? colours.color(QPalette::Text)
                                            : ToQColor(DisassemblyColour::UndefinedText));
    painter.drawText(column(TextColumn), baseline, QString::fromStdString(line.Instruction.Text));
    painter.setPen(ToQColor(DisassemblyColour::CyclesText));
    painter.drawText(column(CyclesColumn), baseline, QString::fromStdString(line.CyclesText));

    // The margin: the breakpoint's dot, the program counter's arrow over it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // For example, with h = 16 the side is 10 and the dot is centred in an 18-pixel margin at x =
    // 4.
    const int side = std::max(6, h - 6);
    const QRectF dot((m - side) / 2.0, rect.top() + (h - side) / 2.0, side, side);
    const QColor red = ToQColor(DisassemblyColour::Breakpoint);
    if (line.Breakpoint == EBreakMark::Enabled) {
      painter.setPen(red.darker(140));
      painter.setBrush(red);
      painter.drawEllipse(dot);
    } else if (line.Breakpoint == EBreakMark::Disabled) {
      painter.setPen(QPen(red, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(dot);
    }
    if (line.AtProgramCounter) {
      const qreal y = rect.top() + h / 2.0;
      const qreal half = side / 2.0 - 1;
      // A right-pointing triangle drawn inside the dot's box, so it covers a breakpoint dot on the
      // same line.
      const QPointF arrow[] = {{dot.left() + 1, y - half}, {dot.right() - 1, y}, {dot.left() + 1, y + half}};
      painter.setPen(QPen(Qt::white, 1));
      painter.setBrush(ToQColor(DisassemblyColour::ProgramCounterArrow));
      painter.drawPolygon(arrow, 3);
    }
    // Restoring drops the antialiasing, pen and brush before the next line's text is drawn.
    painter.restore();
  }
}

void TDisassemblyView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  // HitTest maps the point to a line index and to whether it lies in the margin. When
  // InstructionAddressOfLine gives no address for that line, the click is ignored.
  const TDisassemblyHit hit = HitTest(Geometry, at.x(), at.y(), Lines.size());
  const std::optional<uint16_t> address = InstructionAddressOfLine(Lines, hit.Line);
  if (!address) return;
  if (hit.InMargin) {
    emit breakpointToggleRequested(*address);
    return;
  }
  setCursorAddress(*address);
}

void TDisassemblyView::wheelEvent(QWheelEvent* event) {
  // A standard notch of 120 units gives 3 lines. Deltas under 40 from fine-grained wheels give 0
  // steps and are dropped. The sign is flipped because a positive delta scrolls up.
  const int steps = event->angleDelta().y() / 40;  // three lines a notch
  if (steps) ScrollLines(-steps);
  event->accept();
}

void TDisassemblyView::keyPressEvent(QKeyEvent* event) {
  // Any modifier other than the keypad passes the key on, so combinations with Ctrl, Shift or Alt
  // reach the base class.
  if (event->modifiers() & ~Qt::KeypadModifier) return QAbstractScrollArea::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up: MoveCursorLines(-1); break;
    case Qt::Key_Down: MoveCursorLines(1); break;
    case Qt::Key_PageUp:
      // The view scrolls a page and the cursor then moves the same number of lines, keeping
      // roughly its place on screen.
      ScrollLines(-(fullLineCount() - 1));
      MoveCursorLines(-(fullLineCount() - 1));
      break;
    case Qt::Key_PageDown:
      ScrollLines(fullLineCount() - 1);
      MoveCursorLines(fullLineCount() - 1);
      break;
    case Qt::Key_F2:
      if (Cursor) emit breakpointToggleRequested(*Cursor);
      break;
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  event->accept();
}
