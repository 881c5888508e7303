/*
 * Wraps a settings backend: every read goes through ReadText, which drops values too long for
 * their buffer size, and numbers are parsed by the DecimalText rule. LangID is read from the
 * application key first and then from the machine maker key. URL is read from the machine
 * application key first and then from the application key. Writes go to the application key as
 * text.
 */
#include "app/Settings.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

#include "platform/DecimalText.h"
#include "platform/Paths.h"

SettingsStore::SettingsStore(ISettingsBackend& backend) : backend_(backend) {}

std::optional<QString> SettingsStore::ReadText(SettingsKey key, const QString& name,
                                               int bufferChars) const {
    std::optional<QString> value = backend_.ReadValue(key, name);
    // A buffer of bufferChars must also hold the terminator, so at most bufferChars - 1 characters
    // are read. With SMALL_VALUE_CHARS 8, "1234567" is read and "12345678" fails, and the default
    // is kept.
    if (!value || value->size() >= bufferChars) return std::nullopt;
    return value;
}

int SettingsStore::ToNumber(const QString& text) { return DecimalTextToInt(text); }

ControllerSettings SettingsStore::ReadControllerSettings() const {
    ControllerSettings settings;
    const QString langId = QStringLiteral("LangID");
    if (auto text = ReadText(SettingsKey::Application, langId, SMALL_VALUE_CHARS))
        settings.LanguageId = ToNumber(*text);
    else if (backend_.KeyExists(SettingsKey::MachineMaker))
        if (auto maker = ReadText(SettingsKey::MachineMaker, langId, SMALL_VALUE_CHARS))
            settings.LanguageId = ToNumber(*maker);
    if (auto text = ReadText(SettingsKey::Application, QStringLiteral("AutoCheck"), SMALL_VALUE_CHARS))
        settings.CheckHour = ToNumber(*text);
    if (auto text = ReadText(SettingsKey::Application, QStringLiteral("AutoStart"), SMALL_VALUE_CHARS))
        settings.AutoStart = ToNumber(*text) != 0;
    return settings;
}

bool SettingsStore::LogonStartPermitted() const {
    // With no application key at all, a log-on start is allowed. With the key but a missing or too
    // long AutoStart value, it is refused.
    if (!backend_.KeyExists(SettingsKey::Application)) return true;
    auto text = ReadText(SettingsKey::Application, QStringLiteral("AutoStart"), SMALL_VALUE_CHARS);
    return text && *text == QStringLiteral("1");
}

QString SettingsStore::StorageFolder() const {
    const QString folder = DefaultStorageFolder();
    QDir().mkpath(folder);  // the default is created even when "Storage" names another folder
    if (auto text = ReadText(SettingsKey::Application, QStringLiteral("Storage"), PATH_VALUE_CHARS))
        return *text;
    return folder;
}

QString SettingsStore::ServerUrl() const {
    const QString url = QStringLiteral("URL");
    const QString machine =
        ReadText(SettingsKey::MachineApplication, url, PATH_VALUE_CHARS).value_or(QString());
    // A missing, too long or empty machine value falls back to the user's own URL, which
    // SaveUserServerUrl writes.
    if (!machine.isEmpty()) return machine;
    return ReadText(SettingsKey::Application, url, PATH_VALUE_CHARS).value_or(QString());
}

bool SettingsStore::SaveUserServerUrl(const QString& url) {
    return backend_.WriteValue(SettingsKey::Application, QStringLiteral("URL"), url);
}

QString SettingsStore::ServerUrlLocation() const {
    return backend_.Location(SettingsKey::MachineApplication);
}

QString SettingsStore::FirmwareCaBundle() const {
    return ReadText(SettingsKey::MachineApplication, QStringLiteral("CABundle"), PATH_VALUE_CHARS)
        .value_or(QString());
}

QString SettingsStore::SearchAdapters() const {
    return ReadText(SettingsKey::Application, QStringLiteral("Adapters"), PATH_VALUE_CHARS)
        .value_or(QString());
}

std::vector<int> SettingsStore::ColumnWidths(const QString& list) const {
    std::vector<int> widths;
    const auto text =
        ReadText(SettingsKey::Application, list + QStringLiteral("Widths"), PATH_VALUE_CHARS);
    if (!text) return widths;
    // Each comma-separated field is parsed and negatives are clamped to 0. For example,
    // "120,-5,80" gives 120, 0, 80.
    for (const QString& field : text->split(u',')) widths.push_back(std::max(0, ToNumber(field)));
    return widths;
}

void SettingsStore::SaveColumnWidths(const QString& list, const std::vector<int>& widths) {
    QStringList fields;
    for (const int width : widths) fields.append(QString::number(width));
    // The result of the write is ignored.
    backend_.WriteValue(SettingsKey::Application, list + QStringLiteral("Widths"),
                        fields.join(u','));
}

void SettingsStore::WriteNumber(const QString& name, int value) {
    backend_.WriteValue(SettingsKey::Application, name, QString::number(value, 10));
}

void SettingsStore::SaveLanguage(int languageId) { WriteNumber(QStringLiteral("LangID"), languageId); }
void SettingsStore::SaveCheckHour(int hour) { WriteNumber(QStringLiteral("AutoCheck"), hour); }
void SettingsStore::SaveAutoStart(bool autoStart) {
    WriteNumber(QStringLiteral("AutoStart"), autoStart ? 1 : 0);
}
