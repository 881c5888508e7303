#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "discovery/CameraCredentials.h"
#include "platform/SettingsBackend.h"

// What the main controller reads at start.
struct ControllerSettings {
    int LanguageId = 9;
    int CheckHour = 12;
    bool AutoStart = true;
};

// Reads and writes the persistent settings with the documented buffer sizes, precedence and
// defaults. Read failures keep the default and are not reported.
class SettingsStore {
public:
    static constexpr int SMALL_VALUE_CHARS = 8;  // "LangID", "AutoCheck", "AutoStart"
    static constexpr int PATH_VALUE_CHARS = 1024;  // "Storage", "URL"

    explicit SettingsStore(ISettingsBackend& backend);

    // A value that does not fit a buffer of bufferChars (terminator included) fails to read.
    std::optional<QString> ReadText(SettingsKey key, const QString& name, int bufferChars) const;
    // Stored numbers follow the leading-digits rule of DecimalText.h.
    static int ToNumber(const QString& text);

    ControllerSettings ReadControllerSettings() const;
    // The start-at-log-on permission: no application key allows it, otherwise "AutoStart" must
    // read exactly "1".
    bool LogonStartPermitted() const;
    // Storage folder: the default folder (created when missing) unless "Storage" names another
    // (which is not created).
    QString StorageFolder() const;
    // "URL" of the machine settings; while they name none, the user's own (set by hand on a first
    // run without a server).
    QString ServerUrl() const;
    bool SaveUserServerUrl(const QString& url);
    // Where "URL" is set (the machine settings), for messages.
    QString ServerUrlLocation() const;
    // Optional PEM bundle that verifies the firmware server ("CABundle", machine application key).
    QString FirmwareCaBundle() const;
    // Adapters the searches are limited to ("Adapters"); empty means all.
    QString SearchAdapters() const;

    // Column widths the user set for a list ("<list>Widths", comma-separated); empty when none.
    std::vector<int> ColumnWidths(const QString& list) const;
    void SaveColumnWidths(const QString& list, const std::vector<int>& widths);

    void SaveLanguage(int languageId);
    void SaveCheckHour(int hour);
    void SaveAutoStart(bool autoStart);

    ISettingsBackend& Backend() { return backend_; }

private:
    void WriteNumber(const QString& name, int value);
    ISettingsBackend& backend_;
};
