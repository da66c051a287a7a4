#pragma once
// The configuration store: every setting of the emulator and the last
// position of every window, kept in "Kestrel.xml". A value lives in the
// attribute Value of CONFIG/<section>/<key>; a window's state in the
// attribute State of CONFIG/Forms/<form name>. Every reader passes its own
// default, returned whenever the stored text is missing or unusable.
//
// All changes stay in memory until Save; the file is written only if
// something changed. An owner that never calls Save gets the write when the
// store is destroyed; the desktop program calls Save at exit so that it can
// tell the user when the write fails.

#include <cstdint>
#include <string>

#include "settings/setting_text.h"
#include "settings/xml_store.h"

class TSystemSettings {
 public:
  static constexpr const char* DefaultFileName = "Kestrel.xml";

  // Loads the file (a relative name resolves against the working directory
  // now); a missing or unusable file starts an empty configuration.
  explicit TSystemSettings(const std::string& fileName = DefaultFileName);

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  bool ReadBoolean(const std::string& section, const std::string& key, bool defaultValue);
  void WriteBoolean(const std::string& section, const std::string& key, bool value);

  // The window's state under "Forms/" + formName. With no usable record the
  // restored state is all zeros, shown normal.
  void SaveFormState(const std::string& formName, const TWindowState& state);
  TWindowState RestoreFormState(const std::string& formName);

  // Writes the file now if anything changed; false with LastError and
  // SaveFailure on failure (the old file and the changes are then kept).
  bool Save() { return xmlStore.Save(); }
  bool Changed() const { return xmlStore.Changed(); }
  // Changes stay in memory for good; the file is never written.
  void SetReadOnly() { xmlStore.SetReadOnly(); }
  const std::string& LastError() const { return xmlStore.LastError(); }
  const TXmlFileProblem& SaveFailure() const { return xmlStore.SaveFailure(); }
  // Why the file was not loaded, when it exists but could not be used.
  const std::string& LoadProblem() const { return xmlStore.LoadProblem(); }
  const TXmlFileProblem& LoadFailure() const { return xmlStore.LoadFailure(); }
  // Where the unusable file is kept when the first save replaces it.
  const std::string& BackupFileName() const { return xmlStore.BackupFileName(); }
  const std::string& FileName() const { return xmlStore.FileName(); }

 private:
  std::optional<std::string> ReadAttribute(const std::string& path, const char* attribute);
  void WriteAttribute(const std::string& path, const char* attribute, const std::string& value);

  TXmlStore xmlStore;
};
