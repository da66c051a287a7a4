#include "windows/history_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "windows/debug_session.h"
#include "windows/debugger_format.h"

THistoryWindow::THistoryWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent)
    : TDebugWindow(settings, "History", "Verlauf", QSize(900, 360), parent), Session(session) {
  QFont font;
  font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Droid Sans Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(9);

  auto* heading = new QLabel(QString::fromStdString(HistoryHeading()), this);
  heading->setObjectName("labelHeading");
  heading->setFont(font);
  heading->setTextFormat(Qt::PlainText);
  textHistory = new QPlainTextEdit(this);
  textHistory->setObjectName("textHistory");
  textHistory->setReadOnly(true);
  textHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  textHistory->setFont(font);
  textHistory->setUndoRedoEnabled(false);

  // The heading over the columns of the text below it.
  heading->setContentsMargins(textHistory->frameWidth() + int(textHistory->document()->documentMargin()), 0,
                              0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(heading);
  layout->addWidget(textHistory, 1);
}

void THistoryWindow::updateView() {
  const TSymbolTable* symbols = Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  const std::vector<THistoryEntry> entries = Session.Debugger().History();
  QString text;
  text.reserve(int(entries.size()) * 120);
  for (const THistoryEntry& entry : entries) {
    if (!text.isEmpty()) text += '\n';
    text += QString::fromStdString(HistoryLineText(entry, symbols));
  }
  if (entries.empty())
    text =
        Session.Debugger().HistoryDepth() ? "Noch kein Befehl ausgeführt." : "Der Verlauf ist ausgeschaltet.";
  textHistory->setPlainText(text);
  // The newest instruction, the one just run, at the bottom in view.
  textHistory->verticalScrollBar()->setValue(textHistory->verticalScrollBar()->maximum());
}
