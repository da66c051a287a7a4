#pragma once
// The memory editor ("System-Memory Editor"): the whole RAM as a hex dump of
// 16 bytes per row, the bytes under the active boot ROM in light red, the
// byte at the program counter in light green, the program counter's row kept
// in view, and a byte editor over any data cell.

#include <QStaticText>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QStatusBar;
class TMemoryGrid;
class TSystemMemory;
class TSystemSettings;
class TZ180Cpu;

class TMemoryEditor : public QWidget {
  Q_OBJECT

 public:
  // A window of its own above `parent`; it frees itself when closed.
  TMemoryEditor(TZ180Cpu& cpu, TSystemMemory& memory, TSystemSettings& settings, QWidget* parent = nullptr);

  // Takes the program counter's physical address and brings its row into
  // view with 8 rows above it.
  void updateView();
  // Row count and status texts from the memory's current sizes.
  void updateMemoryInfo();

  uint32_t programCounterAddress() const { return programCounterAddressValue; }
  // Restores the stored position before the native window exists (see
  // form_state.h).
  void setVisible(bool visible) override;

  // How long a note about an edit stays in the status bar.
  static constexpr int StatusNoteMs = 10000;

  // How an unusable byte text is reported; a message box unless replaced.
  void setErrorReporter(std::function<void(const QString&)> reporter) { reportError = std::move(reporter); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void gridSystemMemoryDrawCell(QPainter& painter, int column, uint32_t row, const QRect& rect);
  void gridSystemMemoryDblClick(int column, uint32_t row);
  bool editMemoryCellKeyPress(QKeyEvent* event);  // true: the key is dropped
  // How an edit ends, which decides what becomes of a text that is no byte:
  // Enter reports it and keeps the editor open; a focus loss closes the
  // editor and notes it in the status bar (a message box would fight the
  // focus change); closing the window drops it.
  enum class TEditEnd { Enter, FocusLoss, Close };
  // Writes the edited byte. False when the text is no byte: nothing written.
  bool editMemoryCellEditingDone(TEditEnd how);
  void CancelEditing();
  void PlaceEditor();
  void PrepareTexts();

  const TZ180Cpu& Cpu;
  TSystemMemory& Memory;
  TSystemSettings& Settings;

  TMemoryGrid* gridSystemMemory;
  QLineEdit* editMemoryCell;
  QStatusBar* statusBar;
  std::array<QLabel*, 2> statusPanels{};

  uint32_t programCounterAddressValue = 0;
  // The byte editor writes where it was opened, even if a refresh scrolls
  // the grid or moves its current cell meanwhile.
  uint32_t editAddress = 0;
  bool finishingEdit = false;
  bool closing = false;
  bool formShown = false;
  std::function<void(const QString&)> reportError;

  // Painting: the 256 byte texts with their widths in the data font, and
  // both fonts' text heights, prepared whenever the grid's font changes.
  std::array<QStaticText, 256> byteTexts;
  std::array<int, 256> byteTextWidths{};
  std::array<QStaticText, 16> headerTexts;
  std::array<int, 16> headerTextWidths{};
  int textHeight = 0, boldTextHeight = 0;
};
