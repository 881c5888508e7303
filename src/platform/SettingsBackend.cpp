#include "platform/SettingsBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

class FileSettingsBackend : public ISettingsBackend {
public:
    FileSettingsBackend(const QString& userFolder, const QString& systemFolder) {
        QString user = userFolder;
        if (user.isEmpty())
            user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QString system = systemFolder;
        if (system.isEmpty())
            system = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).value(0);
        if (system.isEmpty()) system = QStringLiteral("/etc/xdg");
        appFile_ = user + QStringLiteral("/Quorvane/Firmware Upgrade Tool.conf");
        machineAppFile_ = system + QStringLiteral("/Quorvane/Firmware Upgrade Tool.conf");
        machineMakerFile_ = system + QStringLiteral("/Quorvane.conf");
    }

    bool KeyExists(SettingsKey key) override {
        QFileInfo info(FileOf(key));
        return info.isFile() && info.isReadable();
    }

    std::optional<QString> ReadValue(SettingsKey key, const QString& name) override {
        if (!KeyExists(key)) return std::nullopt;
        QSettings settings(FileOf(key), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) return std::nullopt;
        const QVariant value = settings.value(name);
        // Only texts are accepted, as a registry read accepts only string types.
        if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
        return value.toString();
    }

    bool WriteValue(SettingsKey key, const QString& name, const QString& value) override {
        const QString path = FileOf(key);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
        if (!QFileInfo::exists(path)) {
            // Created owner-only before the first value lands in it.
            QFile create(path);
            if (!create.open(QIODevice::WriteOnly)) return false;
            create.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(name, value);
            settings.sync();
            if (settings.status() != QSettings::NoError) return false;
        }
        // Owner-only: the file may name servers and folders of this user.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }

    QString Location(SettingsKey key) const override { return FileOf(key); }

private:
    QString FileOf(SettingsKey key) const {
        switch (key) {
            case SettingsKey::Application: return appFile_;
            case SettingsKey::MachineApplication: return machineAppFile_;
            case SettingsKey::MachineMaker: return machineMakerFile_;
        }
        return appFile_;
    }

    QString appFile_;
    QString machineAppFile_;
    QString machineMakerFile_;
};

}  // namespace

std::unique_ptr<ISettingsBackend> MakeFileSettingsBackend(const QString& userFolder,
                                                          const QString& systemFolder) {
    return std::make_unique<FileSettingsBackend>(userFolder, systemFolder);
}
