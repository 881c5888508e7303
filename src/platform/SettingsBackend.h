#pragma once

#include <QString>
#include <memory>
#include <optional>

// The three keys of the settings: the user's application key, the machine's application key and
// the machine's maker key.
enum class SettingsKey { Application, MachineApplication, MachineMaker };

// A store of named text values per key, read and written without any fallback between keys.
class ISettingsBackend {
public:
    virtual ~ISettingsBackend() = default;
    // Whether the key can be opened for reading.
    virtual bool KeyExists(SettingsKey key) = 0;
    // The stored text, or nothing when the key or the value is missing or is not a text.
    virtual std::optional<QString> ReadValue(SettingsKey key, const QString& name) = 0;
    // Creates the key when needed; false when the value could not be stored.
    virtual bool WriteValue(SettingsKey key, const QString& name, const QString& value) = 0;
    // Where a person edits the key (a file path), for messages; empty when it has no such place.
    virtual QString Location(SettingsKey) const { return QString(); }
};

// Settings files in INI layout, read and written line by line (SettingsFile.h):
// <userFolder>/Quorvane/Firmware Upgrade Tool.conf for the application key,
// <systemFolder>/Quorvane/Firmware Upgrade Tool.conf and <systemFolder>/Quorvane.conf for the
// machine keys. Empty folders mean the platform's defaults ($XDG_CONFIG_HOME, the first folder of
// $XDG_CONFIG_DIRS, /etc/xdg).
std::unique_ptr<ISettingsBackend> MakeFileSettingsBackend(const QString& userFolder = QString(),
                                                          const QString& systemFolder = QString());
