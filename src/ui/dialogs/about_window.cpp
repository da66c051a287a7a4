/*
 * Builds a modal About dialog on a coloured background: the name, a picture centred in a
 * fixed-height panel, the version, the rights notice, the build environment and a centred close
 * button. Before the first showing setVisible restores the stored position; the first show event
 * then fills in the texts, scales to the screen's DPI and fixes the size to the content. Every
 * close passes through done, which saves the form state while the window is still visible. An
 * event filter on the picture panel re-centres the picture whenever the panel is resized.
 */
#include "dialogs/about_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "dialogs/version_info.h"

// The static initialiser runs once per process, so the resource bundle holding PicturePath is
// registered only on the first window made.
static void ensureAboutResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(about);
    return true;
  }();
  (void)registered;
}

namespace {

const QColor Background(100, 148, 176);
const char* const RightsNotice = "Copyright © 2026 Die Kestrel-Entwickler";

// Pixel heights, so the sizes do not follow the font's point scaling.
QFont sansFont(int pixelHeight, bool bold = false) {
  QFont font("Sans");
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QLabel* centredLabel(QWidget* parent, const char* name, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// Halves by integer division: a 300-wide panel and a 180-wide picture give x 60; a picture larger
// than its panel gets a negative origin.
QPoint centredPictureOrigin(QSize panel, QSize picture) {
  return {(panel.width() - picture.width()) / 2, (panel.height() - picture.height()) / 2};
}

TAboutWindow::TAboutWindow(TSystemSettings& settings, QWidget* parent) : QDialog(parent), settings(settings) {
  ensureAboutResources();
  setObjectName("AboutWindow");
  setWindowTitle("Über Kestrel ...");
  setModal(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Background);
  setPalette(palette);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 8);
  layout->setSpacing(4);

  labelAboutAppName = centredLabel(this, "labelAboutAppName", sansFont(27, true));
  labelAboutAppName->setText("Kestrel");
  labelAboutAppName->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(labelAboutAppName);

  panelAboutImage = new QWidget(this);
  panelAboutImage->setObjectName("panelAboutImage");
  panelAboutImage->setFixedHeight(PictureSize);
  panelAboutImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The picture label sits in no layout, so the panel's resize events, caught in eventFilter, are
  // what keep it centred.
  panelAboutImage->installEventFilter(this);
  imageAbout = new QLabel(panelAboutImage);
  imageAbout->setObjectName("imageAbout");
  QPixmap picture(PicturePath);
  // A missing picture leaves the label empty but still a PictureSize square, so centring works the
  // same.
  if (!picture.isNull())
    picture = picture.scaled(PictureSize, PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  imageAbout->setPixmap(picture);
  imageAbout->resize(picture.isNull() ? QSize(PictureSize, PictureSize) : picture.size());
  layout->addWidget(panelAboutImage);

  labelVersion = centredLabel(this, "labelVersion", sansFont(16));
  labelCopyright = centredLabel(this, "labelCopyright", sansFont(16));
  labelCopyright->setText(RightsNotice);
  labelProgSystem = centredLabel(this, "labelProgSystem", sansFont(13));
  layout->addWidget(labelVersion);
  layout->addWidget(labelCopyright);
  layout->addWidget(labelProgSystem);

  panelClose = new QWidget(this);
  panelClose->setObjectName("panelClose");
  auto* closeLayout = new QHBoxLayout(panelClose);
  closeLayout->setContentsMargins(0, 8, 0, 0);
  buttonClose = new QPushButton("Schließen", panelClose);
  buttonClose->setObjectName("buttonClose");
  buttonClose->setDefault(true);
  closeLayout->addStretch();
  closeLayout->addWidget(buttonClose);
  closeLayout->addStretch();
  layout->addWidget(panelClose);

  connect(buttonClose, &QPushButton::clicked, this, &TAboutWindow::buttonCloseClick);
}

void TAboutWindow::setVisible(bool visible) {
  // Only before the first showing, and only the position: the size comes from FormShow.
  if (visible && !shownOnce) restoreFormState(settings, *this, TFormRestore::PositionOnly);
  QDialog::setVisible(visible);
}

void TAboutWindow::showEvent(QShowEvent* event) {
  if (!shownOnce) {
    shownOnce = true;
    // Runs once, after setVisible has already restored the position.
    FormShow();
  }
  QDialog::showEvent(event);
}

void TAboutWindow::FormShow() {
  scaleToScreenDpi(this);
  labelVersion->setText("Version: " + getFileVersionText());
  labelProgSystem->setText(buildEnvironmentText(getTargetText(), getWidgetLibraryText(), getCompilerText()));
  // Size to the content, never narrower than the minimum, then keep it.
  setMinimumWidth(MinimumWidth);
  adjustSize();
  setFixedSize(size());
}

// Every way out (the button, the title bar, Escape) ends here.
void TAboutWindow::done(int result) {
  // FormClose comes first because QDialog::done hides the window and FormClose saves only while it
  // is visible.
  FormClose();
  QDialog::done(result);
}

void TAboutWindow::FormClose() {
  if (isVisible()) saveFormState(settings, *this);
}

void TAboutWindow::buttonCloseClick() { close(); }

bool TAboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelAboutImage && event->type() == QEvent::Resize) panelAboutImageResize();
  // The event is always passed on; the filter never consumes it.
  return QDialog::eventFilter(watched, event);
}

void TAboutWindow::panelAboutImageResize() {
  imageAbout->move(centredPictureOrigin(panelAboutImage->size(), imageAbout->size()));
}
