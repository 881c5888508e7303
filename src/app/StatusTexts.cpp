/*
 * Loads each language's status and message texts from the layout sections, with the built-in
 * values as defaults. It turns download and upgrade states into list text. Download progress shows
 * hours, minutes and seconds left, and upgrade progress shows minutes and seconds. Finished
 * upgrades map their result code to a text, and the popup texts are filled through
 * FillPlaceholder.
 */
#include "app/StatusTexts.h"

#include <initializer_list>
#include <utility>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "discovery/CameraModels.h"
#include "firmware/DownloadStates.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeNotice.h"

namespace {

const QString DOWNLOAD_SECTION = QStringLiteral("DownloadPage");
const QString UPGRADE_SECTION = QStringLiteral("Upgrade1Page");
const QString MESSAGE_SECTION = QStringLiteral("UI_PopupMessage");

// Reads each key into its text, whose built-in value is the default.
void ReadTexts(int languageId, const QString& section,
               std::initializer_list<std::pair<const char*, QString*>> entries) {
    // The current value is passed as the default, so a key missing from the layout keeps the
    // struct's built-in text.
    for (const auto& [key, text] : entries)
        *text = LayoutText(languageId, section, QLatin1String(key), *text);
}

}  // namespace

DownloadStatusTexts LoadDownloadStatusTexts(int languageId) {
    DownloadStatusTexts texts;
    ReadTexts(languageId, DOWNLOAD_SECTION,
              {{"LatestStatus", &texts.latest},
               {"OlderStatus", &texts.older},
               {"WaitingStatus", &texts.waiting},
               {"StopStatus", &texts.stop},
               {"FinishStatus", &texts.finish},
               {"NetworkBreakStatus", &texts.networkBreak},
               {"FileIsNotExistStatus", &texts.fileIsNotExist}});
    return texts;
}

QString FormatDownloadStatus(const DownloadStatusTexts& texts, int state, unsigned secondsLeft,
                             unsigned percent) {
    // Any state not listed shows progress. For example, percent 40 with 3725 seconds left gives
    // 3725/3600 = 1, 3725/60%60 = 2 and 3725%60 = 5, so "40% (01:02:05 left)". Lack of space uses
    // NOT_ENOUGH_SPACE_TEXT rather than a text from this section.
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
    ReadTexts(languageId, UPGRADE_SECTION,
              {{"SuccessStatus", &texts.success},
               {"WaitingStatus", &texts.waiting},
               {"TimeoutStatus", &texts.timeout},
               {"PWErrorStatus", &texts.passwordError},
               {"NotExistsStatus", &texts.notExists},
               {"UpgradeErrorStatus", &texts.upgradeError},
               {"LatestFirmwareStatus", &texts.latestFirmware},
               {"NotConfirmedStatus", &texts.notConfirmed},
               {"AddressConflictStatus", &texts.addressConflict},
               {"NoFirmwareStatus", &texts.noFirmware},
               {"CertificateChangedStatus", &texts.certificateChanged}});
    return texts;
}

QString FormatUpgradeStatus(const UpgradeStatusTexts& texts, int code, int seconds, int percent,
                            int result) {
    // The checks run in order: a progress notice with no time left shows the waiting text, and an
    // earlier code with time left shows progress. A finished notice with no time left maps its
    // result, and anything else falls to the success text.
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
            case FIRMWARE_NOT_CONFIRMED:
                return texts.notConfirmed;
            case CAMERA_ADDRESS_CONFLICT:
                return texts.addressConflict;
            case NO_FIRMWARE_IN_LIBRARY:
                return texts.noFirmware;
            case CAMERA_CERTIFICATE_CHANGED:
                return texts.certificateChanged;
            default:
                // A negative result that is not listed fills the number into the error text, so -7
                // puts "-7" in place of %d. A non-negative result that is not listed leaves the
                // switch and shows success.
                if (result < 0)
                    return FillPlaceholder(texts.upgradeError, u"%d",
                                           QString::number(result));
        }
    }
    return texts.success;
}

// Having no newer firmware counts as success, like HTTP_OK.
bool UpgradeSucceeded(int result) { return result == HTTP_OK || result == NO_NEWER_FIRMWARE; }

QString UpgradeFinishedBalloon(int languageId, int succeeded, int failed) {
    const QString section = QStringLiteral("TrayMenu");
    const QString key = QStringLiteral("UpgradeFinishedBalloonInfo");
    const QString text =
        LayoutText(languageId, section, key, LayoutDefault(section, key, LayoutRead::First));
    // The %d placeholder is filled twice, first with the succeeded count and then with the failed
    // count.
    return FillPlaceholder(FillPlaceholder(text, u"%d", QString::number(succeeded)), u"%d",
                           QString::number(failed));
}

QString CurrentFirmwareText(const QString& firmwareVersion) {
    return firmwareVersion == QLatin1String("100") ? QStringLiteral("v2.3.7.8") : firmwareVersion;
}

QString EstimatedUpgradeMinutes(const QStringList& modelTexts) {
    // A single model of that family is enough for "10.5". An empty list, or one with no such
    // model, gives "8".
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
    return FillPlaceholder(text, u"%s", minutes);
}

QString MissingPasswordMessage(int languageId) {
    return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("Msg7"),
                      QStringLiteral("Please enter the correct password."));
}

QString TrustCertificateQuestion(int languageId, const QString& camera, const QString& trusted,
                                 const QString& presented) {
    QString text = LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("Msg8"),
                              QStringLiteral("The certificate of camera %1 has changed. "
                                             "Trusted: %2. Now: %3. Trust the new certificate?"));
    // The three placeholders are filled in turn: the camera, then the trusted certificate, then
    // the presented one.
    text = FillPlaceholder(text, u"%1", camera);
    text = FillPlaceholder(text, u"%2", trusted);
    return FillPlaceholder(text, u"%3", presented);
}
