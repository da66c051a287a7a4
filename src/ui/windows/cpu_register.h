#pragma once
// The CPU core register window ("CPU-Register"): both register sets with
// their flag lamps, the special registers, the bytes the register pairs
// point at, IFF1, IFF2 and the interrupt mode. It only reads the processor,
// through its core register snapshot.

#include <QWidget>
#include <array>
#include <vector>

class QLabel;
class TLampShape;
struct TCoreCell;
class TSystemSettings;
class TZ180Cpu;

class TCpuRegister : public QWidget {
  Q_OBJECT

 public:
  // A window of its own above `parent`; it frees itself when closed.
  TCpuRegister(TZ180Cpu& cpu, TSystemSettings& settings, QWidget* parent = nullptr);

  // Reloads every value and lamp from a fresh snapshot.
  void updateView();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  QWidget* NewCell(QWidget* parent, const TCoreCell& cell, const char* set);
  QWidget* NewFlagLamps(QWidget* parent, const TCoreCell& cell, const char* set);

  const TZ180Cpu& Cpu;
  TSystemSettings& Settings;
  bool formShown = false;

  std::vector<QLabel*> valueLabels;  // in the order of CoreValueTexts
  std::array<TLampShape*, 6> flagLamps1{};
  std::array<TLampShape*, 6> flagLamps2{};
  TLampShape* shapeIFF1 = nullptr;
  TLampShape* shapeIFF2 = nullptr;
};
