/*
 * Builds the on-chip I/O register window from the block table that IoBlocks gives, and refreshes
 * its value labels from the processor's I/O snapshot. The constructor lays out two coloured
 * columns of framed blocks. NewBlock fills each block with a grid of register cells or unnamed
 * spacers. The constructor then finds the value labels by object name and gives every cell of a
 * block one width. updateView writes the snapshot's bytes into those labels by index, so the
 * object names given here, the order of IoRegisterNames and the snapshot order must agree.
 */
#include "windows/cpu_io_register.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "cpu/z180_cpu.h"
#include "windows/inspection_widgets.h"

namespace {

// A named register cell is the name as a caption over a value box. Its object names "panel<name>",
// "label<name>", "panelValue<name>" and "labelValue<name>" are the ones the constructor looks up,
// "labelValue" above all.
QWidget* NewRegisterCell(QWidget* parent, const QString& name) {
  auto* cell = new TRoundedPanel(parent);
  cell->setObjectName("panel" + name);
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(3, 1, 3, 3);
  layout->setSpacing(1);
  layout->addWidget(NewLabel(cell, "label" + name, name));
  auto* box = new TRoundedPanel(cell);
  box->setObjectName("panelValue" + name);
  box->setFillColour(ToQColor(InspectionColour::ValueBox));
  box->setMinimumSize(30, 28);
  box->setMaximumHeight(32);
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(1, 1, 1, 1);
  // The label starts as "FF" so that the cell's size hint, measured by the constructor before any
  // update, is that of a two-digit value.
  boxLayout->addWidget(NewLabel(box, "labelValue" + name, "FF"));
  layout->addWidget(box);
  return cell;
}

// Installs the layout on the panel itself, so the panel's blocks are added through the returned
// layout.
QVBoxLayout* NewColumn(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  return layout;
}

}  // namespace

TCpuIoRegister::TCpuIoRegister(TZ180Cpu& cpu, TSystemSettings& settings, QWidget* parent)
    : TRegisterWindow(settings, "CpuIoRegister", "CPU I/O-Register", parent), Cpu(cpu) {
  const std::vector<TIoBlock>& blocks = IoBlocks();  // ASCI, PRT, DMA, CPU, MMU, CSI/O
  auto* windowLayout = new QHBoxLayout(this);
  windowLayout->setContentsMargins(0, 0, 0, 0);
  windowLayout->setSpacing(0);

  QWidget* left = NewColouredPanel(this, "panelAsciPrt", InspectionColour::AsciPrt, false);
  QVBoxLayout* leftLayout = NewColumn(left);
  leftLayout->addWidget(NewBlock(left, blocks[0]));
  leftLayout->addWidget(NewBlock(left, blocks[1]));
  // The stretch takes the spare height, keeping ASCI and PRT at the top of the column.
  leftLayout->addStretch(1);
  windowLayout->addWidget(left);

  // The DMA block's colour also fills the margin around it.
  QWidget* right = NewColouredPanel(this, "panelDmaCpu", InspectionColour::Dma, false);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  auto* dmaLayout = new QVBoxLayout;
  dmaLayout->setContentsMargins(3, 3, 3, 3);
  dmaLayout->addWidget(NewBlock(right, blocks[2], &InspectionColour::Dma));
  rightLayout->addLayout(dmaLayout);
  QWidget* misc = NewColouredPanel(right, "panelMiscellaneous", InspectionColour::Miscellaneous, false);
  QVBoxLayout* miscLayout = NewColumn(misc);
  miscLayout->addWidget(NewBlock(misc, blocks[3]));
  auto* row = new QHBoxLayout;
  row->setSpacing(3);
  row->addWidget(NewBlock(misc, blocks[4]));
  row->addWidget(NewBlock(misc, blocks[5]));
  miscLayout->addLayout(row);
  miscLayout->addStretch(1);
  // The miscellaneous panel takes all spare height of the right column, while the DMA part keeps
  // its own.
  rightLayout->addWidget(misc, 1);
  windowLayout->addWidget(right);

  // The label found by each name lands at the index that updateView fills from the snapshot, so
  // IoRegisterNames must list the names in snapshot order.
  for (const char* name : IoRegisterNames)
    valueLabels.push_back(findChild<QLabel*>(QString("labelValue") + name));

  // One width for all cells of a block, empty places included, so its
  // columns line up and a short row (CSI/O) keeps its empty columns.
  for (const TIoBlock& block : blocks) {
    auto* values = findChild<QWidget*>(QString("panel") + block.Key + "Values");
    // Only direct children count: the cells and spacers themselves, not the captions and boxes
    // inside them. A spacer has no layout, so its size hint is invalid and adds nothing to the
    // maximum. For cells of 30 and 34 pixels, all become 34 wide.
    const QList<QWidget*> cells = values->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int cellWidth = 0;
    for (const QWidget* cell : cells) cellWidth = std::max(cellWidth, cell->sizeHint().width());
    auto* grid = static_cast<QGridLayout*>(values->layout());
    // Setting each column's minimum as well keeps a column that holds only spacers, or no widget
    // in a short row, as wide as the rest.
    for (int column = 0; column < block.CellsPerRow; ++column) grid->setColumnMinimumWidth(column, cellWidth);
    for (QWidget* cell : cells) cell->setFixedWidth(cellWidth);
  }
}

QWidget* TCpuIoRegister::NewBlock(QWidget* parent, const TIoBlock& block, const TRgb* colour) {
  // A framed block: a title panel over a values panel, on the colour of its
  // column unless it has one of its own.
  const QString key = block.Key;
  // Only the outer frame spells PRT and DMA in capitals ("panelPRT", "panelDMA"). The title and
  // values panels keep the key as given, e.g. "panelPrtValues", which is the name the constructor
  // looks up.
  const QString name = "panel" + (key == "Prt" ? QString("PRT") : key == "Dma" ? QString("DMA") : key);
  // With a colour the block is a coloured panel of its own; otherwise it is a plain boxed frame
  // that sits on its column's colour.
  QWidget* frame = colour ? NewColouredPanel(parent, name, *colour, true) : nullptr;
  if (!frame) {
    auto* plain = new QFrame(parent);
    plain->setObjectName(name);
    plain->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame = plain;
  }
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(3, 1, 3, 3);
  layout->setSpacing(1);

  auto* title = new QWidget(frame);
  title->setObjectName("panel" + key + "Title");
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->addWidget(NewLabel(title, "label" + key + "Title", block.Title));
  layout->addWidget(title);

  auto* values = new QWidget(frame);
  values->setObjectName("panel" + key + "Values");
  auto* grid = new QGridLayout(values);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  int spacer = 0;
  for (size_t i = 0; i < block.Cells.size(); ++i) {
    QWidget* cell;
    if (block.Cells[i]) {
      cell = NewRegisterCell(values, block.Cells[i]);
    } else {
      cell = new QWidget(values);
      // Empty places get numbered placeholders, counted from 1 in each block, so every child of
      // the values panel has a distinct name.
      cell->setObjectName(QString("panel%1Spacer%2").arg(key).arg(++spacer));
    }
    // Cells fill rows left to right: with four per row, cell 5 goes to row 1, column 1.
    grid->addWidget(cell, int(i) / block.CellsPerRow, int(i) % block.CellsPerRow);
  }
  // The cells keep their width; a wider block centres them.
  layout->addWidget(values, 0, Qt::AlignHCenter);
  return frame;
}

void TCpuIoRegister::updateView() {
  const TIoSnapshot snapshot = Cpu.GetIoSnapshot();
  // The snapshot's i-th byte goes to the i-th label, so valueLabels needs at least as many entries
  // as the snapshot has bytes.
  for (size_t i = 0; i < snapshot.size(); ++i)
    valueLabels[i]->setText(QString::fromStdString(HexByte(snapshot[i])));
}
