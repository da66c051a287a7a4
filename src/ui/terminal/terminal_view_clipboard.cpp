/*
 * Connects the terminal view to the system clipboard and the mouse. Key presses are offered to
 * ClipboardKeyPress first. A left-button drag runs Start, Extend and Finish on the selection, and
 * the release hands the text to the X selection. Pastes go through PasteText, which queues the
 * text in Paste_; PasteTimerTimer then feeds it to the terminal until nothing is pending.
 */
#include "terminal/terminal_view.h"

// The view's clipboard: keys, mouse selection, copy and the paced paste.

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <exception>
#include <string_view>

#include "terminal/qt_key_mapping.h"
#include "terminal/system_terminal.h"

bool TTerminalView::ClipboardKeyPress(const QKeyEvent& event) {
  switch (ClipboardKey(event.key(), event.modifiers())) {
    case TClipboardKey::Copy: CopyToClipboard(); return true;
    case TClipboardKey::Paste: Paste(false); return true;
    case TClipboardKey::None: break;
  }
  // Typing into a paste would mix both: the typed key wins.
  const TTerminalKeyPress key = MapQtKey(event);
  // Only a key that translates to a byte cancels the paste; a bare modifier or an unmapped key
  // leaves it running.
  if (TranslateKey(key.Key, key.Modifiers) != 0) CancelPaste();
  return false;
}

void TTerminalView::Paste(bool selection) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Falls back to the clipboard where the platform offers no X selection.
  const QClipboard::Mode mode =
      selection && clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
  PasteText(clipboard->text(mode));
}

void TTerminalView::PasteText(const QString& text) {
  if (text.isEmpty()) return;
  // The size is counted in UTF-16 code units.
  if (size_t(text.size()) > kPasteConfirmCharacters && !ConfirmPaste(text.size())) return;
  try {
    Paste_.Add(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
  } catch (const std::exception&) {
    // Out of memory for the bytes: nothing of this paste is typed.
    Paste_.Cancel();
    QMessageBox::warning(window(), window()->windowTitle(), "Der Text ist zu groß zum Einfügen.");
    return;
  }
  // Feeds the first part at once; the timer is started only if text is left over.
  PasteTimerTimer();
}

void TTerminalView::CancelPaste() {
  Paste_.Cancel();
  PasteTimer_->stop();
}

bool TTerminalView::ConfirmPaste(qsizetype characters) {
  if (ConfirmPaste_) return ConfirmPaste_(characters);
  const QString question = QString::fromStdString(PasteQuestionText(size_t(characters)));
  // No is the default button, so pressing Enter declines.
  return QMessageBox::question(window(), window()->windowTitle(), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TTerminalView::PasteTimerTimer() {
  Paste_.Feed(Terminal_);
  if (!Paste_.Pending())
    PasteTimer_->stop();
  else if (!PasteTimer_->isActive())
    PasteTimer_->start();
}

void TTerminalView::CopyToClipboard() {
  // Follow runs first, so text that has replaced the selected lines is never copied; if the
  // selection was dropped, the whole screen is copied.
  Selection_.Follow(Terminal_);
  const std::string text = Selection_.Empty() ? ScreenText(Terminal_) : SelectedText(Terminal_, Selection_);
  // The bytes are taken one for one as Latin-1 characters.
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text), QClipboard::Clipboard);
}

void TTerminalView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    Selection_.Start(TerminalCellAt(at.x(), at.y()), Terminal_);
  else if (event->button() == Qt::MiddleButton)
    Paste(true);
  else
    QWidget::mousePressEvent(event);
}

void TTerminalView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // buttons() is the set of held buttons, so a move extends the selection whenever the left button
  // is among them.
  if (event->buttons() & Qt::LeftButton) Selection_.Extend(TerminalCellAt(at.x(), at.y()), Terminal_);
}

void TTerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Follow can drop a selection whose lines changed after the last move, so no stale text reaches
  // the X selection.
  Selection_.Follow(Terminal_);
  Selection_.Finish();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Ready for a middle-button paste, here or in another program.
  if (!Selection_.Empty() && clipboard->supportsSelection())
    clipboard->setText(QString::fromLatin1(SelectedText(Terminal_, Selection_)), QClipboard::Selection);
}
