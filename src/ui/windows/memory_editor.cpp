#include "windows/memory_editor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "settings/system_settings.h"
#include "windows/inspection_format.h"
#include "windows/inspection_widgets.h"
#include "windows/memory_grid.h"

// The window icon lives in this library's resources, which a static library
// must register itself.
static void InitWindowResources() { Q_INIT_RESOURCE(windows); }

namespace {

// "Droid Sans Mono" is rarely installed on Linux, and fontconfig would put a
// proportional face in its place: name monospaced fallbacks explicitly.
QFont MonospaceFont() {
  QFont font;
  font.setFamilies({"Droid Sans Mono", "DejaVu Sans Mono", "Liberation Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(10);
  return font;
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, parent->windowTitle(), text);
}

}  // namespace

TMemoryEditor::TMemoryEditor(TZ180Cpu& cpu, TSystemMemory& memory, TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), Cpu(cpu), Memory(memory), Settings(settings) {
  setObjectName("MemoryEditor");
  setWindowTitle("System-Memory Editor");
  InitWindowResources();
  setWindowIcon(QIcon(":/windows/memory_editor.png"));
  setAttribute(Qt::WA_DeleteOnClose);
  reportError = [this](const QString& text) { ShowErrorBox(this, text); };

  gridSystemMemory = new TMemoryGrid(this);
  gridSystemMemory->setObjectName("gridSystemMemory");
  gridSystemMemory->setFont(MonospaceFont());
  gridSystemMemory->setDrawCell([this](QPainter& painter, int column, uint32_t row, const QRect& rect) {
    gridSystemMemoryDrawCell(painter, column, row, rect);
  });
  gridSystemMemory->installEventFilter(this);
  PrepareTexts();

  editMemoryCell = new QLineEdit(gridSystemMemory->viewport());
  editMemoryCell->setObjectName("editMemoryCell");
  editMemoryCell->hide();
  editMemoryCell->setAlignment(Qt::AlignCenter);
  editMemoryCell->setFrame(false);
  editMemoryCell->setMaxLength(2);
  editMemoryCell->setFont(MonospaceFont());
  QPalette palette = editMemoryCell->palette();
  palette.setColor(QPalette::Base, ToQColor(InspectionColour::ByteEditor));
  editMemoryCell->setPalette(palette);
  editMemoryCell->installEventFilter(this);
  // Pasted text is forced to upper case as well.
  connect(editMemoryCell, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = editMemoryCell->cursorPosition();
    editMemoryCell->setText(upper);
    editMemoryCell->setCursorPosition(cursor);
  });

  statusBar = new QStatusBar(this);
  statusBar->setObjectName("statusBar");
  statusBar->setSizeGripEnabled(false);
  for (size_t i = 0; i < statusPanels.size(); ++i) {
    statusPanels[i] = new QLabel(statusBar);
    statusPanels[i]->setObjectName(QString("statusBarPanel%1").arg(i));
    statusPanels[i]->setTextFormat(Qt::PlainText);
    // Equal stretch: both panels take half the width, whatever it is.
    statusBar->addWidget(statusPanels[i], 1);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(gridSystemMemory, 1);
  layout->addWidget(statusBar);

  connect(gridSystemMemory, &TMemoryGrid::cellDoubleClicked, this, &TMemoryEditor::gridSystemMemoryDblClick);
  connect(gridSystemMemory, &TMemoryGrid::editRequested, this, &TMemoryEditor::gridSystemMemoryDblClick);
  connect(gridSystemMemory, &TMemoryGrid::scrolled, this, &TMemoryEditor::PlaceEditor);

  updateMemoryInfo();
}

void TMemoryEditor::PrepareTexts() {
  // Laid-out texts draw much faster than plain strings, and a paint draws
  // some three hundred of them.
  const QFont regular = gridSystemMemory->font();
  const QFont bold = gridSystemMemory->boldFont();
  const QFontMetrics metrics(regular);
  const QFontMetrics boldMetrics(bold);
  for (size_t i = 0; i < byteTexts.size(); ++i) {
    const QString text = QString::fromStdString(HexByte(uint8_t(i)));
    byteTexts[i] = QStaticText(text);
    byteTexts[i].setPerformanceHint(QStaticText::AggressiveCaching);
    byteTexts[i].prepare(QTransform(), regular);
    byteTextWidths[i] = metrics.horizontalAdvance(text);
  }
  for (size_t i = 0; i < headerTexts.size(); ++i) {
    const QString text = QString::fromStdString(MemoryHeaderText(int(i) + 1));
    headerTexts[i] = QStaticText(text);
    headerTexts[i].prepare(QTransform(), bold);
    headerTextWidths[i] = boldMetrics.horizontalAdvance(text);
  }
  textHeight = metrics.height();
  boldTextHeight = boldMetrics.height();
}

void TMemoryEditor::setVisible(bool visible) {
  if (visible && !formShown) restoreFormState(Settings, *this, TFormRestore::PositionOnly);
  QWidget::setVisible(visible);
}

void TMemoryEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!formShown) {
    formShown = true;
    FormShow();
  }
}

void TMemoryEditor::FormShow() {
  // Exactly the header row and 16 data rows beside a vertical scroll bar;
  // the 2 pixels are the grid's frame.
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, gridSystemMemory);
  const int width =
      gridSystemMemory->firstColWidth() + 16 * gridSystemMemory->defaultColWidth() + scrollBar + 2;
  const int height = 17 * gridSystemMemory->defaultRowHeight() + statusBar->sizeHint().height() + 2;
  setFixedSize(width, height);
  scaleToScreenDpi(this);
  updateMemoryInfo();
}

void TMemoryEditor::closeEvent(QCloseEvent* event) {
  closing = true;
  // A byte being edited is kept if it is one; there is no one left to tell
  // about a text that is not.
  if (!editMemoryCell->isHidden()) editMemoryCellEditingDone(TEditEnd::Close);
  saveFormState(Settings, *this);
  QWidget::closeEvent(event);
}

void TMemoryEditor::updateView() {
  programCounterAddressValue = Cpu.GetCoreSnapshot().PhysicalPC;
  gridSystemMemory->beginUpdate();
  gridSystemMemory->setCurrentRow(0);
  gridSystemMemory->setCurrentRow(ProgramCounterTargetRow(programCounterAddressValue));
  gridSystemMemory->endUpdate();
}

void TMemoryEditor::updateMemoryInfo() {
  gridSystemMemory->setRowCount(MemoryRowCount(Memory.RamSize()));
  statusPanels[0]->setText(QString::fromStdString(MemorySizeStatusText(Memory.RamSize())));
  statusPanels[1]->setText(QString::fromStdString(BootRomStatusText(Memory.RomSize())));
  // The RAM may have shrunk below the byte being edited.
  if (!editMemoryCell->isHidden() && editAddress >= Memory.RamSize()) CancelEditing();
}

void TMemoryEditor::gridSystemMemoryDrawCell(QPainter& painter, int column, uint32_t row, const QRect& rect) {
  if (row == 0 || column == 0) {
    // Fixed cells: bold, on the grid's colour for fixed cells.
    painter.fillRect(rect, palette().color(QPalette::Button));
    if (row == 0 && column == 0) return;  // the corner has no text
    if (!painter.font().bold()) painter.setFont(gridSystemMemory->boldFont());
    painter.setPen(palette().color(QPalette::Text));
    const int top = rect.top() + (rect.height() - boldTextHeight) / 2;
    if (row == 0) {
      const size_t i = size_t(column - 1);
      painter.drawStaticText(rect.left() + (rect.width() - headerTextWidths[i]) / 2, top, headerTexts[i]);
    } else {
      const QString text = QString::fromStdString(MemoryAddressText(row));
      const int width = painter.fontMetrics().horizontalAdvance(text);
      painter.drawText(QRect(rect.left() + (rect.width() - width) / 2, top, width, boldTextHeight),
                       Qt::AlignLeft | Qt::AlignTop, text);
    }
    return;
  }
  const uint32_t address = MemoryCellAddress(column, row);
  QColor background;
  switch (MemoryCellShade(address, programCounterAddressValue, Memory.RomEnabled(), Memory.RomSize())) {
    case TMemoryCellShade::ProgramCounter: background = ToQColor(InspectionColour::ProgramCounterCell); break;
    case TMemoryCellShade::Rom: background = ToQColor(InspectionColour::RomCell); break;
    case TMemoryCellShade::Window: background = palette().color(QPalette::Base); break;
  }
  painter.fillRect(rect, background);
  if (painter.font().bold()) painter.setFont(gridSystemMemory->font());
  painter.setPen(palette().color(QPalette::Text));
  const uint8_t value = Memory.ReadByte(address);
  painter.drawStaticText(rect.left() + (rect.width() - byteTextWidths[value]) / 2,
                         rect.top() + (rect.height() - textHeight) / 2, byteTexts[value]);
}

void TMemoryEditor::gridSystemMemoryDblClick(int column, uint32_t row) {
  if (column <= 0 || row == 0) {
    CancelEditing();
    return;
  }
  editAddress = MemoryCellAddress(column, row);
  editMemoryCell->setText(QString::fromStdString(HexByte(Memory.ReadByte(editAddress))));
  editMemoryCell->selectAll();
  PlaceEditor();
  editMemoryCell->show();
  editMemoryCell->setFocus(Qt::OtherFocusReason);
}

void TMemoryEditor::PlaceEditor() {
  const int column = int(editAddress % MemoryBytesPerRow) + 1;
  const uint32_t row = editAddress / MemoryBytesPerRow + 1;
  const QRect cell = gridSystemMemory->cellRect(column, row);
  editMemoryCell->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() - 1);
}

bool TMemoryEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editMemoryCell) {
    if (event->type() == QEvent::KeyPress) return editMemoryCellKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) {
      // Editing ends when the focus goes, within the window or to another
      // one, so the byte is written before any refresh; only the edit's own
      // context menu (a popup) leaves it open, as the focus comes back.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && !closing) editMemoryCellEditingDone(TEditEnd::FocusLoss);
    }
  } else if (watched == gridSystemMemory && event->type() == QEvent::FontChange) {
    PrepareTexts();
  }
  return QWidget::eventFilter(watched, event);
}

bool TMemoryEditor::editMemoryCellKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CancelEditing();
    return true;
  }
  // Enter ends editing here; the line edit would pass the key on to the
  // grid, which would open the editor again.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    editMemoryCellEditingDone(TEditEnd::Enter);
    return true;
  }
  const QString text = event->text();
  // Keys that type no character (Enter, arrows, Delete, shortcuts such as
  // Ctrl+V) keep their usual meaning; backspace passes as well.
  if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() == 0x7F) return false;
  if (!ByteEditorAccepts(text[0].unicode())) return true;
  if (text[0].isLower()) {
    editMemoryCell->insert(text.toUpper());
    return true;
  }
  return false;
}

bool TMemoryEditor::editMemoryCellEditingDone(TEditEnd how) {
  if (!!editMemoryCell->isHidden() || finishingEdit) return true;
  const QString text = editMemoryCell->text();
  const std::optional<uint8_t> value = ParseByteText(text.toStdString());
  if (!value && how != TEditEnd::Enter) {
    if (how == TEditEnd::FocusLoss)
      statusBar->showMessage(QString("„%1“ ist kein gültiger Byte-Wert, Adresse %2 bleibt unverändert.")
                                 .arg(text, QString::fromStdString(HexAddress(editAddress))),
                             StatusNoteMs);
    CancelEditing();
    return false;
  }
  if (!value) {
    if (reportError) {
      finishingEdit = true;
      reportError(
          QString("„%1“ ist kein gültiger Byte-Wert. Bitte einen Hexadezimalwert von 0 bis FF eingeben.")
              .arg(text));
      finishingEdit = false;
      if (!closing && !editMemoryCell->isHidden()) editMemoryCell->setFocus(Qt::OtherFocusReason);
    }
    return false;
  }
  Memory.WriteByte(editAddress, *value);
  CancelEditing();
  gridSystemMemory->viewport()->update();
  return true;
}

void TMemoryEditor::CancelEditing() {
  if (!!editMemoryCell->isHidden()) return;
  finishingEdit = true;
  // Keep the keyboard in the window: the grid takes the focus back.
  if (editMemoryCell->hasFocus() && !closing) gridSystemMemory->setFocus(Qt::OtherFocusReason);
  editMemoryCell->hide();
  finishingEdit = false;
}
