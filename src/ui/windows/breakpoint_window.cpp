#include "windows/breakpoint_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "windows/debug_session.h"
#include "windows/debugger_format.h"

namespace {

// The breakpoint's id rides on the first column's item.
constexpr int IdRole = Qt::UserRole;

}  // namespace

TBreakpointWindow::TBreakpointWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent)
    : TDebugWindow(settings, "Breakpoints", "Haltepunkte", QSize(620, 320), parent), Session(session) {
  tableBreakpoints = new QTableWidget(0, ColumnCount, this);
  tableBreakpoints->setObjectName("tableBreakpoints");
  tableBreakpoints->setHorizontalHeaderLabels(
      {"Aktiv", "Art", "Ort", "Zugriff", "Treffer", "Halt ab Treffer"});
  tableBreakpoints->verticalHeader()->hide();
  tableBreakpoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableBreakpoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableBreakpoints->horizontalHeader()->setSectionResizeMode(ColumnWhere, QHeaderView::Stretch);
  tableBreakpoints->horizontalHeader()->setSectionResizeMode(ColumnEnabled, QHeaderView::ResizeToContents);

  comboKind = new QComboBox(this);
  comboKind->setObjectName("comboKind");
  for (EBreakKind kind : BreakKinds)
    comboKind->addItem(QString::fromStdString(BreakKindText(kind)), int(kind));
  editWhere = new QLineEdit(this);
  editWhere->setObjectName("editWhere");
  editWhere->setPlaceholderText("Adresse, Symbol oder Bereich (C000-C0FF)");
  comboAccess = new QComboBox(this);
  comboAccess->setObjectName("comboAccess");
  for (EAccess access : Accesses)
    comboAccess->addItem(QString::fromStdString(AccessText(access)), int(access));
  comboAccess->setCurrentIndex(2);
  spinStopAt = new QSpinBox(this);
  spinStopAt->setObjectName("spinStopAt");
  spinStopAt->setRange(0, 1000000000);
  spinStopAt->setSpecialValueText("jeder");
  spinStopAt->setPrefix("ab ");
  spinStopAt->setToolTip("Hält erst ab diesem Treffer an (0 oder 1: bei jedem).");
  auto* buttonAdd = new QPushButton("Hinzufügen", this);
  buttonAdd->setObjectName("buttonAdd");
  auto* buttonRemove = new QPushButton("Entfernen", this);
  buttonRemove->setObjectName("buttonRemove");
  auto* buttonResetHits = new QPushButton("Treffer zurücksetzen", this);
  buttonResetHits->setObjectName("buttonResetHits");
  labelProblem = new QLabel(this);
  labelProblem->setObjectName("labelProblem");
  labelProblem->setTextFormat(Qt::PlainText);
  labelProblem->setWordWrap(true);

  auto* add = new QHBoxLayout;
  add->addWidget(comboKind);
  add->addWidget(editWhere, 1);
  add->addWidget(comboAccess);
  add->addWidget(spinStopAt);
  add->addWidget(buttonAdd);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(buttonRemove);
  buttons->addWidget(buttonResetHits);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(tableBreakpoints, 1);
  layout->addLayout(buttons);
  layout->addLayout(add);
  layout->addWidget(labelProblem);

  connect(buttonAdd, &QPushButton::clicked, this, &TBreakpointWindow::AddTyped);
  connect(editWhere, &QLineEdit::returnPressed, this, &TBreakpointWindow::AddTyped);
  connect(buttonRemove, &QPushButton::clicked, this, &TBreakpointWindow::RemoveChosen);
  connect(buttonResetHits, &QPushButton::clicked, this, &TBreakpointWindow::ResetHits);
  connect(tableBreakpoints, &QTableWidget::itemChanged, this, &TBreakpointWindow::ItemChanged);
  connect(comboKind, &QComboBox::currentIndexChanged, this, &TBreakpointWindow::KindChosen);
  KindChosen();
}

void TBreakpointWindow::KindChosen() {
  const auto kind = EBreakKind(comboKind->currentData().toInt());
  editWhere->setEnabled(kind == EBreakKind::Execute || kind == EBreakKind::Memory || kind == EBreakKind::Io);
  comboAccess->setEnabled(kind == EBreakKind::Memory || kind == EBreakKind::Io);
}

void TBreakpointWindow::updateView() {
  const TSymbolTable* symbols = Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  const std::vector<TBreakpoint>& list = Session.Debugger().Breakpoints();
  std::set<uint32_t> chosen;
  for (const QModelIndex& row : tableBreakpoints->selectionModel()->selectedRows())
    chosen.insert(tableBreakpoints->item(row.row(), ColumnEnabled)->data(IdRole).toUInt());
  filling = true;
  tableBreakpoints->setRowCount(int(list.size()));
  for (int row = 0; row < int(list.size()); ++row) {
    const TBreakpoint& b = list[size_t(row)];
    const QString texts[ColumnCount] = {
        "",
        QString::fromStdString(BreakKindText(b.Kind)),
        QString::fromStdString(BreakWhereText(b, symbols)),
        QString::fromStdString(BreakAccessText(b)),
        QString::number(b.Hits),
        b.StopAtHit > 1 ? QString::number(b.StopAtHit) : QString("jeder"),
    };
    for (int column = 0; column < ColumnCount; ++column) {
      QTableWidgetItem* item = tableBreakpoints->item(row, column);
      if (!item) {
        item = new QTableWidgetItem;
        tableBreakpoints->setItem(row, column, item);
      }
      item->setText(texts[column]);
      if (column == ColumnHits || column == ColumnStopAt)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    QTableWidgetItem* enabled = tableBreakpoints->item(row, ColumnEnabled);
    enabled->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    enabled->setCheckState(b.Enabled ? Qt::Checked : Qt::Unchecked);
    enabled->setData(IdRole, b.Id);
    if (chosen.count(b.Id)) tableBreakpoints->selectRow(row);
  }
  filling = false;
}

void TBreakpointWindow::AddTyped() {
  TBreakpointInput input;
  input.Kind = EBreakKind(comboKind->currentData().toInt());
  input.Where = editWhere->text().toStdString();
  input.Access = uint8_t(comboAccess->currentData().toInt());
  input.StopAtHit = uint32_t(spinStopAt->value());
  const auto made = BreakpointFromInput(input, &Session.Symbols());
  if (const auto* problem = std::get_if<std::string>(&made)) {
    labelProblem->setText(QString::fromStdString(*problem));
    return;
  }
  labelProblem->clear();
  Session.Debugger().Add(std::get<TBreakpoint>(made));
  Session.StoreBreakpoints();
  editWhere->clear();
  emit breakpointsChanged();
}

void TBreakpointWindow::RemoveChosen() {
  std::vector<uint32_t> ids;
  for (const QModelIndex& row : tableBreakpoints->selectionModel()->selectedRows())
    ids.push_back(tableBreakpoints->item(row.row(), ColumnEnabled)->data(IdRole).toUInt());
  if (ids.empty()) return;
  for (uint32_t id : ids) Session.Debugger().Remove(id);
  Session.StoreBreakpoints();
  tableBreakpoints->clearSelection();
  emit breakpointsChanged();
}

void TBreakpointWindow::ResetHits() {
  Session.Debugger().ResetHits();
  emit breakpointsChanged();
}

void TBreakpointWindow::ItemChanged(QTableWidgetItem* item) {
  if (filling || item->column() != ColumnEnabled) return;
  Session.Debugger().SetEnabled(item->data(IdRole).toUInt(), item->checkState() == Qt::Checked);
  Session.StoreBreakpoints();
  emit breakpointsChanged();
}
