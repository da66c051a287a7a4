/*
 * Lists the debugger's breakpoints in a table and lets the user add and remove them, switch them
 * on and off, reset the hit counts and edit the hit threshold. Every change goes to
 * Session.Debugger() and is announced with breakpointsChanged; all changes except ResetHits are
 * also saved with StoreBreakpoints. Only updateView writes the table, reading the debugger's list.
 * Each row carries the breakpoint id in the first column's IdRole and the threshold in StopAtRole.
 * The filling flag keeps updateView's own item writes out of ItemChanged.
 */
#include "windows/breakpoint_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "german_number.h"
#include "windows/debug_session.h"
#include "windows/debugger_format.h"

namespace {

// The breakpoint's id rides on the first column's item, its hit threshold
// on the "Halt ab Treffer" item.
constexpr int IdRole = Qt::UserRole;
// The number is kept apart from the shown text, which may be "jeder" or a grouped number, so the
// editor can read the value without parsing.
constexpr int StopAtRole = Qt::UserRole + 1;

constexpr const char* WhereHint = "Adresse, Symbol oder Bereich (C000-C0FF, C000+100)";

// The hit threshold as typed when adding and when editing in the list.
void SetUpStopAtSpin(QSpinBox& spin) {
  // At the minimum 0, the spin box shows the special text "jeder" instead of a number. The maximum
  // fits in an int.
  spin.setRange(0, 1000000000);
  spin.setSpecialValueText("jeder");
  spin.setPrefix("ab ");
  spin.setToolTip("Hält erst ab diesem Treffer an (0 oder 1: bei jedem).");
  // Thousands grouped as in the list, whatever the user's locale.
  spin.setLocale(QLocale(QLocale::German, QLocale::Germany));
  spin.setGroupSeparatorShown(true);
}

// "Halt ab Treffer" edited in place with a spin box; the new value goes to
// the item's StopAtRole, where ItemChanged hands it to the debugger.
class TStopAtDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName("spinEditStopAt");
    SetUpStopAtSpin(*spin);
    // No frame, so the editor fits inside the table cell.
    spin->setFrame(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return spin;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Starts from the stored number, not from the cell text.
    static_cast<QSpinBox*>(editor)->setValue(index.data(StopAtRole).toInt());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* spin = static_cast<QSpinBox*>(editor);
    // interpretText turns digits typed but not yet parsed into the value, so they are not lost.
    // Writing the role fires itemChanged, which leads to ItemChanged.
    spin->interpretText();
    model->setData(index, spin->value(), StopAtRole);
  }
};

}  // namespace

TBreakpointWindow::TBreakpointWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent)
    : TDebugWindow(settings, "Breakpoints", "Haltepunkte", QSize(820, 320), parent), Session(session) {
  tableBreakpoints = new QTableWidget(0, ColumnCount, this);
  tableBreakpoints->setObjectName("tableBreakpoints");
  tableBreakpoints->setHorizontalHeaderLabels(
      {"Aktiv", "Art", "Ort", "Zugriff", "Treffer", "Halt ab Treffer"});
  tableBreakpoints->verticalHeader()->hide();
  tableBreakpoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Only "Halt ab Treffer" is editable: by a double click on it, or F2 on the row.
  tableBreakpoints->setEditTriggers(QAbstractItemView::DoubleClicked);
  tableBreakpoints->setItemDelegateForColumn(ColumnStopAt, new TStopAtDelegate(tableBreakpoints));
  tableBreakpoints->horizontalHeader()->setSectionResizeMode(ColumnWhere, QHeaderView::Stretch);
  // The short columns as wide as their widest entry, "Lesen/Schreiben" whole.
  for (int column : {ColumnEnabled, ColumnKind, ColumnAccess})
    tableBreakpoints->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

  comboKind = new QComboBox(this);
  comboKind->setObjectName("comboKind");
  for (EBreakKind kind : BreakKinds)
    comboKind->addItem(QString::fromStdString(BreakKindText(kind)), int(kind));
  editWhere = new QLineEdit(this);
  editWhere->setObjectName("editWhere");
  editWhere->setPlaceholderText(WhereHint);
  // Wide enough for the whole hint: the frame and Qt's two pixels of
  // margin on either side of the text.
  editWhere->setMinimumWidth(editWhere->fontMetrics().horizontalAdvance(WhereHint) +
                             2 * editWhere->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4 + 2);
  comboAccess = new QComboBox(this);
  comboAccess->setObjectName("comboAccess");
  for (EAccess access : Accesses)
    comboAccess->addItem(QString::fromStdString(AccessText(access)), int(access));
  comboAccess->setCurrentIndex(2);
  spinStopAt = new QSpinBox(this);
  spinStopAt->setObjectName("spinStopAt");
  SetUpStopAtSpin(*spinStopAt);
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
  // F2 anywhere on a row edits its threshold, the only editable cell.
  tableBreakpoints->installEventFilter(this);
  // Run once so the fields' enabled state matches the kind selected at start.
  KindChosen();
}

bool TBreakpointWindow::eventFilter(QObject* watched, QEvent* event) {
  // F2 opens the editor on the threshold cell of the current row, whatever column is current.
  // Returning true consumes the key.
  if (watched == tableBreakpoints && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2 && tableBreakpoints->currentRow() >= 0) {
    tableBreakpoints->edit(tableBreakpoints->model()->index(tableBreakpoints->currentRow(), ColumnStopAt));
    return true;
  }
  // Entf removes the chosen entries; taken here so that it goes nowhere else.
  if (watched == tableBreakpoints && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    RemoveChosen();
    return true;
  }
  return TDebugWindow::eventFilter(watched, event);
}

void TBreakpointWindow::KindChosen() {
  const auto kind = EBreakKind(comboKind->currentData().toInt());
  // The place field is used only for Execute, Memory and I/O breakpoints, and the access choice
  // only for Memory and I/O. Other kinds take neither.
  editWhere->setEnabled(kind == EBreakKind::Execute || kind == EBreakKind::Memory || kind == EBreakKind::Io);
  comboAccess->setEnabled(kind == EBreakKind::Memory || kind == EBreakKind::Io);
}

void TBreakpointWindow::updateView() {
  // With an empty table, no symbols are passed to BreakWhereText.
  const TSymbolTable* symbols = Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  const std::vector<TBreakpoint>& list = Session.Debugger().Breakpoints();
  // The selection is remembered by id before the rows are rewritten and restored by id afterwards,
  // so it follows each breakpoint even when the list changed.
  std::set<uint32_t> chosen;
  for (const QModelIndex& row : tableBreakpoints->selectionModel()->selectedRows())
    chosen.insert(tableBreakpoints->item(row.row(), ColumnEnabled)->data(IdRole).toUInt());
  filling = true;
  // Existing items are reused and only missing ones are created. The flags are reset on every
  // pass, so only the threshold cell stays editable.
  tableBreakpoints->setRowCount(int(list.size()));
  for (int row = 0; row < int(list.size()); ++row) {
    const TBreakpoint& b = list[size_t(row)];
    const QString texts[ColumnCount] = {
        "",
        QString::fromStdString(BreakKindText(b.Kind)),
        QString::fromStdString(BreakWhereText(b, symbols)),
        QString::fromStdString(BreakAccessText(b)),
        QString::fromStdString(GermanNumber(b.Hits)),
        b.StopAtHit > 1 ? QString::fromStdString(GermanNumber(b.StopAtHit)) : QString("jeder"),
    };
    for (int column = 0; column < ColumnCount; ++column) {
      QTableWidgetItem* item = tableBreakpoints->item(row, column);
      if (!item) {
        item = new QTableWidgetItem;
        tableBreakpoints->setItem(row, column, item);
      }
      item->setText(texts[column]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (column == ColumnHits || column == ColumnStopAt)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    QTableWidgetItem* stopAt = tableBreakpoints->item(row, ColumnStopAt);
    stopAt->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    stopAt->setData(StopAtRole, qlonglong(b.StopAtHit));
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
  // BreakpointFromInput returns either error text or a breakpoint. On error, the text is shown and
  // the typed place is kept so it can be corrected.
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
  // All ids are collected first. Nothing happens when no row is selected.
  for (const QModelIndex& row : tableBreakpoints->selectionModel()->selectedRows())
    ids.push_back(tableBreakpoints->item(row.row(), ColumnEnabled)->data(IdRole).toUInt());
  if (ids.empty()) return;
  for (uint32_t id : ids) Session.Debugger().Remove(id);
  Session.StoreBreakpoints();
  // Clearing the selection keeps the next updateView from reselecting rows by ids that are gone.
  tableBreakpoints->clearSelection();
  emit breakpointsChanged();
}

void TBreakpointWindow::ResetHits() {
  // Hit counts are reset but not saved: StoreBreakpoints is not called here.
  Session.Debugger().ResetHits();
  emit breakpointsChanged();
}

void TBreakpointWindow::ItemChanged(QTableWidgetItem* item) {
  // Ignores the writes updateView itself makes.
  if (filling) return;
  const uint32_t id = tableBreakpoints->item(item->row(), ColumnEnabled)->data(IdRole).toUInt();
  // A checkbox toggle sets the enabled state. A threshold edit takes the number the delegate
  // stored in StopAtRole. Changes in other columns are neither saved nor announced.
  if (item->column() == ColumnEnabled) {
    Session.Debugger().SetEnabled(id, item->checkState() == Qt::Checked);
  } else if (item->column() == ColumnStopAt) {
    Session.Debugger().SetStopAtHit(id, uint32_t(item->data(StopAtRole).toLongLong()));
    // "jeder" or the number, as the list shows every threshold.
    updateView();
  } else {
    return;
  }
  Session.StoreBreakpoints();
  emit breakpointsChanged();
}
