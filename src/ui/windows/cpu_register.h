#pragma once
// The CPU core register window ("CPU-Register"): both register sets with
// their flag lamps, the special registers, the bytes the register pairs
// point at, IFF1, IFF2 and the interrupt mode. It only reads the processor,
// through its core register snapshot.

#include <array>
#include <vector>

#include "windows/inspection_widgets.h"

class QLabel;
class TLampShape;
struct TCoreCell;
class TZ180Cpu;

class TCpuRegister : public TRegisterWindow {
  Q_OBJECT

 public:
  // A window of its own above `parent`; it frees itself when closed.
  TCpuRegister(TZ180Cpu& cpu, TSystemSettings& settings, QWidget* parent = nullptr);

  // Reloads every value and lamp from a fresh snapshot.
  void updateView() override;

 private:
  QWidget* NewCell(QWidget* parent, const TCoreCell& cell, const char* set);
  QWidget* NewFlagLamps(QWidget* parent, const TCoreCell& cell, const char* set);

  const TZ180Cpu& Cpu;

  std::vector<QLabel*> valueLabels;  // in the order of CoreValueTexts
  std::array<TLampShape*, 6> flagLamps1{};
  std::array<TLampShape*, 6> flagLamps2{};
  TLampShape* shapeIFF1 = nullptr;
  TLampShape* shapeIFF2 = nullptr;
};
