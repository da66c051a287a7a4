#pragma once
// Qt's own texts (the file dialog's "Look in", "Open", "Cancel", the message
// boxes' buttons) in German, to match the rest of the program whatever the
// system's language is.

class QCoreApplication;
class QTranslator;

// Loads Qt's German translations from Qt's translations folder and installs
// them on the application, which owns them; nullptr when they are not
// installed there (Qt's English texts stay).
QTranslator* installQtGermanTexts(QCoreApplication& app);
