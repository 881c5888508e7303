#include "app/StatusTexts.h"

#include "app/LayoutTexts.h"
#include "camera/CameraControl.h"
#include "firmware/DownloadStates.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeNotice.h"

namespace {

const QString DOWNLOAD_SECTION = QStringLiteral("DownloadPage");
const QString UPGRADE_SECTION = QStringLiteral("Upgrade1Page");
const QString MESSAGE_SECTION = QStringLiteral("UI_PopupMessage");

// Layout texts are data, never format strings: only the first placeholder is replaced.
QString FillFirst(QString text, const QString& placeholder, const QString& value) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0) text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

DownloadStatusTexts LoadDownloadStatusTexts(int languageId) {
    DownloadStatusTexts texts;
    const auto read = [&](const char* key, QString& text) {
        text = LayoutText(languageId, DOWNLOAD_SECTION, QLatin1String(key), text);
    };
    read("LatestStatus", texts.latest);
    read("OlderStatus", texts.older);
    read("WaitingStatus", texts.waiting);
    read("StopStatus", texts.stop);
    read("FinishStatus", texts.finish);
    read("NetworkBreakStatus", texts.networkBreak);
    read("FileIsNotExistStatus", texts.fileIsNotExist);
    return texts;
}

QString FormatDownloadStatus(const DownloadStatusTexts& texts, int state, unsigned secondsLeft,
                             unsigned percent) {
    switch (state) {
        case DL_ITEM_DONE:
            return QString();
        case DL_JOB_DONE:
            return texts.latest;
        case DL_CANCELLED:
            return texts.older;
        case DL_NETWORK_ERROR:
            return texts.networkBreak;
        case DL_NO_SPACE:
            return NOT_ENOUGH_SPACE_TEXT;
        default:
            return QString::asprintf("%u%% (%02u:%02u:%02u left)", percent, secondsLeft / 3600,
                                     secondsLeft / 60 % 60, secondsLeft % 60);
    }
}

UpgradeStatusTexts LoadUpgradeStatusTexts(int languageId) {
    UpgradeStatusTexts texts;
    const auto read = [&](const char* key, QString& text) {
        text = LayoutText(languageId, UPGRADE_SECTION, QLatin1String(key), text);
    };
    read("SuccessStatus", texts.success);
    read("WaitingStatus", texts.waiting);
    read("TimeoutStatus", texts.timeout);
    read("PWErrorStatus", texts.passwordError);
    read("NotExistsStatus", texts.notExists);
    read("UpgradeErrorStatus", texts.upgradeError);
    read("LatestFirmwareStatus", texts.latestFirmware);
    return texts;
}

QString FormatUpgradeStatus(const UpgradeStatusTexts& texts, int code, int seconds, int percent,
                            int result) {
    if (code == NOTICE_PROGRESS && seconds == 0) return texts.waiting;
    if (code < NOTICE_FINISHED && seconds > 0)
        return QString::asprintf("%d%% (%02d:%02d left)", percent, seconds / 60, seconds % 60);
    if (code == NOTICE_FINISHED && seconds == 0) {
        switch (result) {
            case HTTP_TIMEOUT:
                return texts.timeout;
            case HTTP_UNAUTHORIZED:
                return texts.passwordError;
            case HTTP_NOT_FOUND:
                return texts.notExists;
            case NO_NEWER_FIRMWARE:
                return texts.latestFirmware;
            default:
                if (result < 0)
                    return FillFirst(texts.upgradeError, QStringLiteral("%d"),
                                     QString::number(result));
        }
    }
    return texts.success;
}

QString CurrentFirmwareText(const QString& firmwareVersion) {
    return firmwareVersion == QLatin1String("100") ? QStringLiteral("v2.3.7.8") : firmwareVersion;
}

QString EstimatedUpgradeMinutes(const QStringList& modelTexts) {
    for (const QString& model : modelTexts)
        if (IsFamily74xR(model)) return QStringLiteral("10.5");
    return QStringLiteral("8");
}

QString ExitRefusalMessage(int languageId) {
    return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("Msg1"),
                      QStringLiteral("Some cameras are still upgrading, please wait."));
}

QString NoCameraSelectedMessage(int languageId) {
    return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("Msg2"),
                      QStringLiteral("Please select camera first."));
}

QString UpgradeNoticeMessage(int languageId, const QString& minutes) {
    const QString text = LayoutText(
        languageId, MESSAGE_SECTION, QStringLiteral("Msg3"),
        QStringLiteral("Please note, the video streaming will be disconnected during the firmware "
                       "upgrade process, the whole upgrade process will take around %s minutes."));
    return FillFirst(text, QStringLiteral("%s"), minutes);
}

QString MissingPasswordMessage(int languageId) {
    return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("Msg7"),
                      QStringLiteral("Please enter the correct password."));
}
