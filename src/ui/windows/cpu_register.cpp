/*
 * Builds the core register window from the panel table that CorePanels gives, and refreshes it
 * from the processor's core snapshot. The constructor makes one coloured, titled panel per table
 * entry and fills its grid through NewCell, which hands flag-lamp cells on to NewFlagLamps. Both
 * keep pointers to the lamp shapes they create. The value labels are then found by the names
 * CoreValueTexts lists, so updateView can write the texts, both sets' flag lamps and the IFF lamps
 * by index, without further lookups.
 */
#include "windows/cpu_register.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "cpu/z180_cpu.h"
#include "windows/inspection_widgets.h"

namespace {}  // namespace

TCpuRegister::TCpuRegister(TZ180Cpu& cpu, TSystemSettings& settings, QWidget* parent)
    : TRegisterWindow(settings, "CpuRegister", "CPU-Register", parent), Cpu(cpu) {
  auto* windowLayout = new QVBoxLayout(this);
  windowLayout->setContentsMargins(4, 4, 4, 4);
  windowLayout->setSpacing(4);
  for (const TCorePanel& p : CorePanels()) {
    QWidget* panel = NewColouredPanel(this, p.Name, p.Background, true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 4);
    panelLayout->setSpacing(2);
    // The title label's name is the panel's name with "panel" turned into "label": "panelX" gives
    // "labelX".
    const QString titleName = QString(p.Name).replace("panel", "label");
    panelLayout->addWidget(NewLabel(panel, titleName, p.Title));
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // Cells are placed row by row: cell i goes to row i / CellsPerRow and column i % CellsPerRow,
    // so with three per row, cell 4 sits in row 1, column 1.
    for (size_t i = 0; i < p.Cells.size(); ++i)
      grid->addWidget(NewCell(panel, p.Cells[i], p.SetSuffix), int(i) / p.CellsPerRow,
                      int(i) % p.CellsPerRow);
    panelLayout->addLayout(grid);
    windowLayout->addWidget(panel);
  }

  // Resolve the value labels once, in the order updateView fills them.
  for (const TValueText& v : CoreValueTexts(TCoreSnapshot{}))
    valueLabels.push_back(findChild<QLabel*>(QString::fromStdString(v.Label)));
}

QWidget* TCpuRegister::NewCell(QWidget* parent, const TCoreCell& cell, const char* set) {
  // Every object name ends in the cell's name plus the set suffix, so the same cell in both
  // register sets gets distinct names.
  const QString part = QString(cell.Name) + set;
  switch (cell.Kind) {
    case TCoreCellKind::Empty: {
      auto* spacer = new QWidget(parent);
      spacer->setObjectName("panel" + part);
      return spacer;
    }
    case TCoreCellKind::LampsSZH:
    case TCoreCellKind::LampsPNC: return NewFlagLamps(parent, cell, set);
    case TCoreCellKind::IffLamp: {
      auto* panel = new TRoundedPanel(parent);
      panel->setObjectName("panelIFF" + part);
      auto* layout = new QHBoxLayout(panel);
      layout->setContentsMargins(6, 2, 6, 2);
      layout->addWidget(NewLabel(panel, "labelIFF" + part, cell.Caption));
      // The shape is kept for updateView: the cell whose name plus suffix is "1" supplies
      // shapeIFF1, and any other IFF cell supplies shapeIFF2. updateView needs both to be set.
      auto* shape = new TLampShape(panel);
      shape->setObjectName("shapeIFF" + part);
      layout->addWidget(shape);
      (part == "1" ? shapeIFF1 : shapeIFF2) = shape;
      return panel;
    }
    case TCoreCellKind::Value8:
    case TCoreCellKind::Value16:
    case TCoreCellKind::IntMode: {
      const bool intMode = cell.Kind == TCoreCellKind::IntMode;
      auto* panel = new TRoundedPanel(parent);
      // By precedence the register case reads "panelReg" + part. The interrupt mode cell takes a
      // fixed name with no suffix.
      panel->setObjectName(intMode ? "panelIntMode" : "panelReg" + part);
      auto* layout = new QHBoxLayout(panel);
      layout->setContentsMargins(4, 2, 2, 2);
      layout->setSpacing(4);
      layout->addWidget(NewLabel(panel, intMode ? "labelIntMode" : "labelReg" + part, cell.Caption), 1);
      auto* box = new TRoundedPanel(panel);
      box->setObjectName("panelValue" + part);
      box->setFillColour(ToQColor(InspectionColour::ValueBox));
      const bool wide = cell.Kind == TCoreCellKind::Value16;
      // A 16-bit value box is wider (48 against 30) and starts with four digits instead of two.
      box->setMinimumSize(wide ? 48 : 30, 28);
      auto* boxLayout = new QHBoxLayout(box);
      boxLayout->setContentsMargins(1, 1, 1, 1);
      boxLayout->addWidget(NewLabel(box, "labelValue" + part, wide ? "FFFF" : "FF"));
      layout->addWidget(box);
      return panel;
    }
  }
  // Reached only for a kind outside the enumeration.
  return nullptr;
}

QWidget* TCpuRegister::NewFlagLamps(QWidget* parent, const TCoreCell& cell, const char* set) {
  auto* group = new QWidget(parent);
  group->setObjectName(QString("panel") + cell.Name + set);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // SZH lamps are entries 0 to 2 of FlagLamps and PNC lamps are entries 3 to 5. Each shape is
  // stored at that same index, so one set's two lamp cells together fill all six places of its
  // array.
  const size_t first = cell.Kind == TCoreCellKind::LampsSZH ? 0 : 3;
  // The suffix "1" selects the first set's array; any other suffix selects the second.
  auto& lamps = QString(set) == "1" ? flagLamps1 : flagLamps2;
  for (size_t i = first; i < first + 3; ++i) {
    const QString flag = QString(FlagLamps[i].Name) + set;
    auto* lamp = new TRoundedPanel(group);
    lamp->setObjectName("panelFlag" + flag);
    auto* lampLayout = new QVBoxLayout(lamp);
    lampLayout->setContentsMargins(2, 1, 2, 3);
    lampLayout->setSpacing(0);
    lampLayout->addWidget(NewLabel(lamp, "labelFlag" + flag, FlagLamps[i].Name));
    auto* shape = new TLampShape(lamp);
    shape->setObjectName("shapeFlag" + flag);
    lampLayout->addWidget(shape, 0, Qt::AlignHCenter);
    lamps[i] = shape;
    layout->addWidget(lamp);
  }
  return group;
}

void TCpuRegister::updateView() {
  const TCoreSnapshot snapshot = Cpu.GetCoreSnapshot();
  const std::vector<TValueText> texts = CoreValueTexts(snapshot);
  for (size_t i = 0; i < texts.size(); ++i) valueLabels[i]->setText(QString::fromStdString(texts[i].Text));
  // FlagLampStates is applied to F and to the alternate F_. The i-th state colours the lamp stored
  // at index i of each set, which needs both arrays to be fully filled by NewFlagLamps.
  const auto lit1 = FlagLampStates(snapshot.F);
  const auto lit2 = FlagLampStates(snapshot.F_);
  for (size_t i = 0; i < lit1.size(); ++i) {
    flagLamps1[i]->setFillColour(ToQColor(LampColour(lit1[i])));
    flagLamps2[i]->setFillColour(ToQColor(LampColour(lit2[i])));
  }
  // The IFF lamps take their colour straight from the snapshot's IFF1 and IFF2 through LampColour.
  shapeIFF1->setFillColour(ToQColor(LampColour(snapshot.IFF1)));
  shapeIFF2->setFillColour(ToQColor(LampColour(snapshot.IFF2)));
}
