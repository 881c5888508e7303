#pragma once

#include <QString>
#include <QStringList>

// The status texts of the download and upgrade pages, read from the layout file of a language and
// formatted from the managers' reports. Shared by every front end.

// Statuses of the download page ([DownloadPage]).
struct DownloadStatusTexts {
    QString latest = QStringLiteral("Latest");
    QString older = QStringLiteral("Older");
    QString waiting = QStringLiteral("Waiting");
    QString stop = QStringLiteral("Stop");
    QString finish = QStringLiteral("Finish");
    QString networkBreak = QStringLiteral("Network break");
    QString fileIsNotExist = QStringLiteral("File is not exist!");
};

// A fixed text of the program, not of the layout files.
inline const QString NOT_ENOUGH_SPACE_TEXT = QStringLiteral("Not enough free space");

DownloadStatusTexts LoadDownloadStatusTexts(int languageId);

// The status of a download report: Latest, Older, Network break, "Not enough free space", or
// "37% (01:02:05 left)" while it runs. Empty for an item done (the status stays as it was).
QString FormatDownloadStatus(const DownloadStatusTexts& texts, int state, unsigned secondsLeft,
                             unsigned percent);

// Statuses of the upgrade page ([Upgrade1Page]).
struct UpgradeStatusTexts {
    QString success = QStringLiteral("Success");
    QString waiting = QStringLiteral("Waiting");
    QString timeout = QStringLiteral("Timeout");
    QString passwordError = QStringLiteral("Password error");
    QString notExists = QStringLiteral("Not exists");
    QString upgradeError = QStringLiteral("Upgrade error(%d)");  // "%d" takes the result
    QString latestFirmware = QStringLiteral("已是最新Firmware");
    // Outcomes of this program's own result codes (FIRMWARE_NOT_CONFIRMED,
    // CAMERA_ADDRESS_CONFLICT, CAMERA_CERTIFICATE_CHANGED); the others show as upgradeError.
    QString notConfirmed = QStringLiteral("Not confirmed");
    QString addressConflict = QStringLiteral("Address conflict");
    QString noFirmware = QStringLiteral("No firmware in the library");  // NO_FIRMWARE_IN_LIBRARY
    QString certificateChanged = QStringLiteral("Certificate changed");
};

UpgradeStatusTexts LoadUpgradeStatusTexts(int languageId);

// The status of an upgrade notice (key, code, seconds, percent, result): Waiting, "40% (02:05
// left)", or for the final notice (code 32) the outcome by its result.
QString FormatUpgradeStatus(const UpgradeStatusTexts& texts, int code, int seconds, int percent,
                            int result);

// Whether a camera's final result counts as succeeded in a run's summary: upgraded, or already
// running the newest image of the library.
bool UpgradeSucceeded(int result);

// The tray balloon at the end of a run: "Upgrade finished: 11 succeeded, 1 failed".
QString UpgradeFinishedBalloon(int languageId, int succeeded, int failed);

// The current-firmware cell of a camera: "v2.3.7.8" stands for the version text "100".
QString CurrentFirmwareText(const QString& firmwareVersion);

// Minutes an upgrade takes, for the confirmation text: "10.5" when a model text names the 74xR
// family, else "8".
QString EstimatedUpgradeMinutes(const QStringList& modelTexts);

// Messages of [UI_PopupMessage].
QString ExitRefusalMessage(int languageId);                            // Msg1
QString NoCameraSelectedMessage(int languageId);                       // Msg2
QString UpgradeNoticeMessage(int languageId, const QString& minutes);  // Msg3, "%s" = minutes
QString MissingPasswordMessage(int languageId);                        // Msg7
// Msg8: whether to trust a camera's new certificate, with both SHA-256 fingerprints.
QString TrustCertificateQuestion(int languageId, const QString& camera, const QString& trusted,
                                 const QString& presented);
