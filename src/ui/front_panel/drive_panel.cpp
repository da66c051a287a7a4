/*
 * Draws one drive in the status bar: a picture chosen by the enabled state, plus a coloured
 * activity light. The tooltip is rebuilt from the hint, the write-protect flag and the problem
 * text. Each controller call stores its state and then repaints or rebuilds the tooltip.
 * problemChanged fires whenever the problem text changes. The free functions compute where the
 * panels sit and the combined problem line.
 */
#include "front_panel/drive_panel.h"

#include <QPainter>
#include <algorithm>

#include "resources/icons.h"

TDrivePanelPlaces DrivePanelPlaces(int barWidth, bool hardDiskShown) {
  constexpr int W = TDrivePanel::PanelWidth;
  TDrivePanelPlaces places;
  // With barWidth 400, Fdd1 sits at 360, Fdd0 at 320 and Hdd at 280. With the hard disk shown,
  // DrivesWidth is 120 and TextRoom is 400 - 120 - 12 = 268.
  places.Fdd1 = barWidth - W;
  places.Fdd0 = barWidth - 2 * W;
  places.Hdd = barWidth - 3 * W;
  places.DrivesWidth = (hardDiskShown ? 3 : 2) * W;
  // Clamped to zero when the bar is narrower than the panels plus the 12-pixel gap.
  places.TextRoom = std::max(0, barWidth - places.DrivesWidth - 12);
  return places;
}

QString DriveProblemsLine(const QStringList& problems, bool hardDiskAmong) {
  // Several texts side by side would be cut beyond reading.
  if (problems.size() < 2) return problems.join("");
  // With the hard disk among several problems, the general text is used; otherwise the text names
  // floppy drives 0 and 1.
  if (hardDiskAmong)
    return QStringLiteral(
        "Mehrere Laufwerke: Image nicht benutzbar oder schreibgeschützt (Näheres im Tooltip).");
  return QStringLiteral(
      "Disketten Laufwerke 0 und 1: Image nicht benutzbar oder schreibgeschützt (Näheres im Tooltip).");
}

TDrivePanel::TDrivePanel(int drive, QWidget* parent)
    : QWidget(parent), PictureWithImage(20 + (drive & 1)), PictureEmpty(22 + (drive & 1)) {
  setObjectName((drive & 1) ? "panelFdd1" : "panelFdd0");
  setFixedSize(PanelWidth, PanelHeight);
  setFocusPolicy(Qt::NoFocus);
  // No image until the controller says otherwise.
  QWidget::setEnabled(false);
}

TDrivePanel* TDrivePanel::hardDisk(QWidget* parent) {
  auto* panel = new TDrivePanel(0, parent);
  panel->setObjectName("panelHdd");
  // The hard disk is built as a drive-0 panel, then renamed and given its own pictures.
  panel->PictureWithImage = 40;
  panel->PictureEmpty = 41;
  return panel;
}

void TDrivePanel::setEnabled(bool enabled) {
  QWidget::setEnabled(enabled);
  // pictureIndex depends on isEnabled, so the panel is repainted to show the other picture.
  update();
}

void TDrivePanel::setHint(const std::string& hint) {
  Hint = QString::fromStdString(hint);
  // The controller sets the hint whenever the drive takes an image or is
  // emptied: an older problem is over then.
  const bool hadProblem = !Problem.isEmpty();
  Problem.clear();
  UpdateToolTip();
  // The signal fires only when a problem was actually cleared, not on every new hint.
  if (hadProblem) emit problemChanged();
}

void TDrivePanel::setProblem(const QString& problem) {
  // Repeating the same problem neither rebuilds the tooltip nor emits the signal.
  if (problem == Problem) return;
  Problem = problem;
  UpdateToolTip();
  emit problemChanged();
}

void TDrivePanel::setWriteProtected(bool writeProtected) {
  if (writeProtected == WriteProtected) return;
  WriteProtected = writeProtected;
  UpdateToolTip();
}

void TDrivePanel::setWriteProtectNotice(const std::string& notice) {
  setProblem(QString::fromStdString(notice));
}

void TDrivePanel::UpdateToolTip() {
  QString hint = Hint;
  // The write-protect mark is added only to a non-empty hint.
  if (WriteProtected && !hint.isEmpty()) hint += " (schreibgeschützt)";
  // E.g. hint "a.img", write-protected, problem "x" gives "a.img (schreibgeschützt)\nx"; without a
  // problem it is just the marked hint.
  if (Problem.isEmpty())
    setToolTip(hint);
  else if (hint.isEmpty())
    setToolTip(Problem);
  else
    setToolTip(hint + "\n" + Problem);
}

void TDrivePanel::showLight(const TDriveLight& light) {
  // An unchanged light causes no repaint, so repeated reports of the same state cost nothing.
  if (light == Light) return;
  Light = light;
  update();
}

int TDrivePanel::pictureIndex() const { return isEnabled() ? PictureWithImage : PictureEmpty; }

void TDrivePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 1, kestrelPixmap(pictureIndex()));
  if (!Light.On) return;
  // The light: an ellipse in the box (21, 1)-(29, 9) with a 1-pixel outline.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(Light.Outline.Red, Light.Outline.Green, Light.Outline.Blue), 1));
  painter.setBrush(QColor(Light.Fill.Red, Light.Fill.Green, Light.Fill.Blue));
  // With the half-pixel offset, the 1-pixel pen straddles 21.5 to 28.5, so the outline fills
  // exactly the box from 21 to 29.
  painter.drawEllipse(QRectF(21.5, 1.5, 7, 7));
}
