#pragma once
// What the program tells the user about its settings file: a file that could
// not be used at start (the defaults are used instead), and a save at exit
// that fails (try again, or leave without saving).

#include <QString>
#include <functional>

#include "settings/xml_store.h"

class QWidget;
class TSystemSettings;

// One problem with the file in German, with its path and the system's reason.
QString settingsFileProblemText(const TXmlFileProblem& problem);

// The start-up message; empty when the file loaded or simply did not exist.
QString settingsLoadProblemText(const TSystemSettings& settings);
// The message after a failed Save.
QString settingsSaveProblemText(const TSystemSettings& settings);

enum class TSaveChoice { Retry, QuitWithoutSaving };

// Saves, and after each failure asks whether to try again; returns whether
// the settings were written. Never throws.
bool saveSettingsAtExit(TSystemSettings& settings, const std::function<TSaveChoice(const QString&)>& ask);

// The message boxes for both.
void showSettingsLoadProblem(QWidget* parent, const TSystemSettings& settings);
TSaveChoice askAfterFailedSave(const QString& text);
