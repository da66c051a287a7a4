#pragma once
// A configuration file in a scratch folder and the way to run a settings
// dialog in a test: shown without a modal loop, edited, then closed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "dialogs/settings_dialog.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"

class TDialogTest {
 protected:
  TDialogTest() : Settings(std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"))) {}

  // Stores the keys as a previous run would have left them in the file.
  void Store(const std::string& section, const std::string& key, const std::string& value) {
    Settings->WriteString(section, key, value);
    Settings->Save();
  }

  // What the reader sees, or "<none>" when the key is absent.
  std::string Stored(const std::string& section, const std::string& key) {
    return Settings->ReadString(section, key, "<none>");
  }

  static void Open(TSettingsDialog& dialog) {
    dialog.setErrorHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    dialog.show();
    QCoreApplication::processEvents();
  }
  static void Close(TSettingsDialog& dialog) {
    dialog.close();
    QCoreApplication::processEvents();
  }

  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings;
};
