/*
 * Shows the debugger's instruction history as a read-only, unwrapped, monospaced text with a
 * heading widget above it. The heading paints its text at the same left offset as the text edit's
 * lines, minus the edit's horizontal scroll, so the columns stay aligned while scrolling sideways.
 * updateView rebuilds the whole text from the session each time and scrolls to the bottom.
 */
#include "windows/history_window.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include "windows/debug_session.h"
#include "windows/debugger_format.h"

namespace {

// The column heading, drawn where the text below has its columns: it
// follows the text's sideways scrolling, which a label above it would not.
class THistoryHeading : public QWidget {
 public:
  THistoryHeading(QPlainTextEdit& text, QWidget* parent) : QWidget(parent), Text(text) {
    setObjectName("labelHeading");
    // Any sideways scroll of the text repaints the heading at its new offset.
    connect(Text.horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
  }
  QSize sizeHint() const override { return {0, fontMetrics().height()}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Where the text edit draws a line's first character.
    const int left =
        Text.frameWidth() + int(Text.document()->documentMargin()) - Text.horizontalScrollBar()->value();
    // The heading string is drawn on the font's ascent, so it sits on the widget's top edge.
    painter.drawText(left, fontMetrics().ascent(), QString::fromStdString(HistoryHeading()));
  }

 private:
  QPlainTextEdit& Text;
};

}  // namespace

THistoryWindow::THistoryWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent)
    : TDebugWindow(settings, "History", "Verlauf", QSize(900, 360), parent), Session(session) {
  QFont font;
  font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Droid Sans Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(9);

  textHistory = new QPlainTextEdit(this);
  textHistory->setObjectName("textHistory");
  textHistory->setReadOnly(true);
  textHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  textHistory->setFont(font);
  textHistory->setUndoRedoEnabled(false);
  auto* heading = new THistoryHeading(*textHistory, this);
  heading->setFont(font);

  constexpr int Margin = 4;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Margin, Margin, Margin, Margin);
  layout->setSpacing(2);
  layout->addWidget(heading);
  layout->addWidget(textHistory, 1);

  // A first opening shows whole lines, the register column included.
  const int line = QFontMetrics(font).horizontalAdvance(QString::fromStdString(HistoryLineText({}, nullptr)));
  const int wide = line + 2 * (textHistory->frameWidth() + int(textHistory->document()->documentMargin())) +
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * Margin;
  if (wide > width()) resize(wide, height());
}

void THistoryWindow::updateView() {
  // An empty symbol table is passed on as no table.
  const TSymbolTable* symbols = Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  const std::vector<THistoryEntry> entries = Session.Debugger().History();
  QString text;
  // The reserve is only an estimate of 120 characters per line.
  text.reserve(int(entries.size()) * 120);
  for (const THistoryEntry& entry : entries) {
    if (!text.isEmpty()) text += '\n';
    text += QString::fromStdString(HistoryLineText(entry, symbols));
  }
  // Which message is shown depends on whether the history depth is nonzero.
  if (entries.empty())
    text =
        Session.Debugger().HistoryDepth() ? "Noch kein Befehl ausgeführt." : "Der Verlauf ist ausgeschaltet.";
  textHistory->setPlainText(text);
  // The newest instruction, the one just run, at the bottom in view.
  textHistory->verticalScrollBar()->setValue(textHistory->verticalScrollBar()->maximum());
}
