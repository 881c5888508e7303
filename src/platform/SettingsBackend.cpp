#include "platform/SettingsBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/SettingsFile.h"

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
        QFile file(FileOf(key));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // Read by our own rules, not QSettings' INI rules, which turn a comma into a list and a
        // semicolon into a comment in exactly the values written by hand (folders, URLs).
        return SettingsFile::Find(QString::fromUtf8(file.readAll()), name);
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
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly)) return false;
        const auto text = SettingsFile::Set(QString::fromUtf8(current.readAll()), name, value);
        current.close();
        if (!text) return false;
        // Replaced whole, so that a crash during the write leaves the previous settings.
        QSaveFile file(path);
        const QByteArray bytes = text->toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit())
            return false;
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
