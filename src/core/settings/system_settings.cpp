/*
 * Keeps the settings in an XML store: each setting is the key "section/key" with its text in the
 * Value attribute, and each window state the key "Forms/" plus the form name with its record in
 * the State attribute. Reads open a key without creating it and fall back to the caller's default
 * when the key is missing or its text does not parse; writes format the value and create the key.
 * Every call opens one key and closes it again before returning, so no key is left open between
 * calls.
 */
#include "settings/system_settings.h"

namespace {

constexpr const char* ValueAttribute = "Value";
constexpr const char* StateAttribute = "State";
constexpr const char* FormsSection = "Forms/";

// "Memory" and "RomSize" give "Memory/RomSize".
std::string KeyPath(const std::string& section, const std::string& key) { return section + "/" + key; }

}  // namespace

TSystemSettings::TSystemSettings(const std::string& fileName) { xmlStore.SetFileName(fileName); }

std::optional<std::string> TSystemSettings::ReadAttribute(const std::string& path, const char* attribute) {
  // A read never creates anything, and no key stays open between calls.
  if (!xmlStore.OpenKey(path, false)) return std::nullopt;
  auto value = xmlStore.GetAttribute(attribute);
  xmlStore.CloseKey();
  return value;
}

void TSystemSettings::WriteAttribute(const std::string& path, const char* attribute,
                                     const std::string& value) {
  // Opened with creation on, so writing a new setting makes its key.
  xmlStore.OpenKey(path, true);
  xmlStore.SetAttribute(attribute, value);
  xmlStore.CloseKey();
}

std::string TSystemSettings::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
  return ReadAttribute(KeyPath(section, key), ValueAttribute).value_or(defaultValue);
}

void TSystemSettings::WriteString(const std::string& section, const std::string& key,
                                  const std::string& value) {
  WriteAttribute(KeyPath(section, key), ValueAttribute, value);
}

int32_t TSystemSettings::ReadInteger(const std::string& section, const std::string& key,
                                     int32_t defaultValue) {
  const auto text = ReadAttribute(KeyPath(section, key), ValueAttribute);
  if (!text) return defaultValue;
  // Text such as "12abc" gives the default, the same as a missing key.
  return ParseInteger(*text).value_or(defaultValue);
}

void TSystemSettings::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  // std::to_string writes plain decimal, which ParseInteger reads back.
  WriteAttribute(KeyPath(section, key), ValueAttribute, std::to_string(value));
}

bool TSystemSettings::ReadBoolean(const std::string& section, const std::string& key, bool defaultValue) {
  const auto text = ReadAttribute(KeyPath(section, key), ValueAttribute);
  if (!text) return defaultValue;
  // Text such as "yes" gives the default.
  return ParseBoolean(*text).value_or(defaultValue);
}

void TSystemSettings::WriteBoolean(const std::string& section, const std::string& key, bool value) {
  // "True" or "False", which ParseBoolean reads back in any letter case.
  WriteAttribute(KeyPath(section, key), ValueAttribute, FormatBoolean(value));
}

void TSystemSettings::SaveFormState(const std::string& formName, const TWindowState& state) {
  // FormsSection ends in a slash, so form "Main" is stored at "Forms/Main".
  WriteAttribute(FormsSection + formName, StateAttribute, FormatWindowState(state));
}

TWindowState TSystemSettings::RestoreFormState(const std::string& formName) {
  const auto record = ReadAttribute(FormsSection + formName, StateAttribute);
  if (!record) return TWindowState{};
  // A missing or damaged record gives a zeroed state shown normal.
  return ParseWindowState(*record).value_or(TWindowState{});
}
