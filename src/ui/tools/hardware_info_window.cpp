/*
 * Shows the rows from its source in a two-column tree, with one bold top-level item for each run
 * of rows that share a section. The source is called at construction, each time the window is
 * shown, and on every timer tick while it is visible. refresh compares the new rows with the last
 * ones shown and rebuilds the tree only when they differ. The form's geometry is restored on the
 * first show and saved on close.
 */
#include "tools/hardware_info_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "dialogs/form_state.h"

THardwareInfoWindow::THardwareInfoWindow(TRowSource rows, TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), Rows(std::move(rows)), Settings(settings) {
  setObjectName("HardwareInfo");
  setWindowTitle("Emulierte Hardware");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  Tree = new QTreeWidget(this);
  Tree->setObjectName("treeHardware");
  Tree->setColumnCount(2);
  Tree->setHeaderLabels({"Eigenschaft", "Wert"});
  Tree->setRootIsDecorated(false);
  Tree->setItemsExpandable(false);
  Tree->setSelectionMode(QAbstractItemView::NoSelection);
  Tree->setFocusPolicy(Qt::NoFocus);
  Tree->setWordWrap(false);
  Tree->header()->setStretchLastSection(true);
  layout->addWidget(Tree);
  resize(760, 620);

  Timer = new QTimer(this);
  Timer->setInterval(RefreshMs);
  connect(Timer, &QTimer::timeout, this, &THardwareInfoWindow::refresh);
  refresh();
}

void THardwareInfoWindow::setVisible(bool visible) {
  // Restoring only on the first show keeps the user's size and position across later hide/show
  // cycles.
  if (visible && !Restored) {
    Restored = true;
    restoreFormState(Settings, *this);
  }
  QWidget::setVisible(visible);
  if (visible) {
    refresh();
    Timer->start();
  } else {
    // Stopping the timer while hidden means the row source is not called then.
    Timer->stop();
  }
}

void THardwareInfoWindow::closeEvent(QCloseEvent* event) {
  saveFormState(Settings, *this);
  QWidget::closeEvent(event);
}

void THardwareInfoWindow::refresh() {
  std::vector<THardwareRow> rows;
  try {
    rows = Rows();
  } catch (const std::exception&) {
    return;  // the machine is being taken apart: keep what is shown
  }
  // Uses THardwareRow's defaulted == on every field, so any changed text triggers a rebuild.
  if (rows == Shown) return;
  Shown = std::move(rows);
  Tree->clear();
  QTreeWidgetItem* section = nullptr;
  QString sectionName;
  for (const THardwareRow& row : Shown) {
    const QString name = QString::fromStdString(row.Section);
    // A new branch starts whenever the section text differs from the previous row's, so a section
    // name that came back later would get a second branch.
    if (!section || name != sectionName) {
      section = new QTreeWidgetItem(Tree, {name});
      QFont bold = section->font(0);
      bold.setBold(true);
      section->setFont(0, bold);
      section->setFirstColumnSpanned(true);
      sectionName = name;
    }
    auto* item =
        new QTreeWidgetItem(section, {QString::fromStdString(row.Label), QString::fromStdString(row.Value)});
    // Word wrap is off, so the tooltip shows a value that is too wide for the column.
    item->setToolTip(1, item->text(1));
  }
  Tree->expandAll();
  Tree->resizeColumnToContents(0);
}
