#pragma once
// The on-chip I/O register window ("CPU I/O-Register"): the 48 register
// bytes of the on-chip block, grouped by ASCI, PRT, DMA, CPU, MMU and CSI/O.
// It copies the stored bytes; no register is read through the I/O path, so
// no read latch or status bit is disturbed.

#include <vector>

#include "windows/inspection_widgets.h"

class QLabel;
class TZ180Cpu;
struct TIoBlock;
struct TRgb;

class TCpuIoRegister : public TRegisterWindow {
  Q_OBJECT

 public:
  // A window of its own above `parent`; it frees itself when closed.
  TCpuIoRegister(TZ180Cpu& cpu, TSystemSettings& settings, QWidget* parent = nullptr);

  // Reloads all 48 values from a fresh snapshot.
  void updateView() override;

 private:
  QWidget* NewBlock(QWidget* parent, const TIoBlock& block, const TRgb* colour = nullptr);

  const TZ180Cpu& Cpu;
  std::vector<QLabel*> valueLabels;  // in snapshot order
};
