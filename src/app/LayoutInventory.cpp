/*
 * Holds the built-in table of every layout key with its defaults and answers default lookups from
 * it. Key turns one row of C strings into a LayoutKey, and BuildInventory lists the rows section
 * by section. LayoutInventory builds the table once and hands out that single copy, and
 * LayoutDefault scans it linearly for a section and key pair. A row's text and style flags come
 * from a two-bit Entry value, and a reload default is stored only where a row gives one.
 */
#include "app/LayoutInventory.h"

namespace {

// These are bit flags: Key tests TEXT and STYLE separately, and BOTH is their union, so a row
// marked BOTH sets both hasText and hasStyle.
enum Entry { TEXT = 1, STYLE = 2, BOTH = 3 };

// The defaults fit the commonest row: a text-only entry with no separate reload default that is
// read again on every reload.
LayoutKey Key(const char* section, const char* key, const char* firstDefault, Entry entry = TEXT,
              const char* reloadDefault = nullptr, bool reloaded = true) {
    LayoutKey k;
    k.section = QString::fromUtf8(section);
    k.key = QString::fromUtf8(key);
    k.firstDefault = QString::fromUtf8(firstDefault);
    // The field is set only when a reload default is given. Otherwise it stays a null QString, and
    // LayoutDefault then falls back to firstDefault for a reload.
    if (reloadDefault) k.reloadDefault = QString::fromUtf8(reloadDefault);
    // For STYLE (2): 2 & 1 is 0, so hasText is false, and 2 & 2 is 2, so hasStyle is true. A
    // style-only row such as FirmwareList therefore has no text entry.
    k.hasText = entry & TEXT;
    k.hasStyle = entry & STYLE;
    // False only for rows that are read at the first load and skipped when the texts are reloaded
    // after a language change.
    k.reloaded = reloaded;
    return k;
}

// Called only from the function-local static in LayoutInventory, so the list is built once per
// process.
std::vector<LayoutKey> BuildInventory() {
    // The UTF-8 bytes stay alive in this local until every Key call has copied them back into a
    // QString, so the pointer from constData stays valid while the list is built.
    const QByteArray copyright = MAKER_COPYRIGHT.toUtf8();
    // A row with an empty first default and STYLE in its entry relies on the style line of the
    // file, or on parsing that empty default. A fifth argument, as in the tray tip or Msg3, is the
    // text used on reload. A trailing false marks the progress, MAC and username headings as
    // first-load only. The %s and %d texts are data filled by FillPlaceholder.
    return {
        Key("Main", "Caption", "Firmware Upgrade Tool"),
        Key("Main", "ExitButton", "", BOTH, "Hide"),
        Key("Main", "MinButton", "", BOTH, "Minimize"),
        Key("Main", "FirmwareButton", "Firmware", BOTH),
        Key("Main", "UpgradeButton", "Upgrade", BOTH),
        Key("Main", "OptionButton", "Option", BOTH),
        Key("Main", "ManualUpgradeButton", "Manual", BOTH),
        Key("Main", "VerLabel", "v1.0.3.22", BOTH, "v1.0.3.14"),
        Key("Main", "CopyrightLabel", copyright.constData(), BOTH),
        Key("Main", "BusyName", "Working"),

        Key("TrayMenu", "Tip", "%s firmware upgrade tool", TEXT, "Firmware upgrade tool"),
        Key("TrayMenu", "Menu1", "Show Main Window"),
        Key("TrayMenu", "Menu2", "Automatic start when system startup"),
        Key("TrayMenu", "Menu3", "Exit"),
        Key("TrayMenu", "Menu4", "Upgrade history…"),
        Key("TrayMenu", "BalloonTitle", "Information"),
        Key("TrayMenu", "AllDownloadedBalloonInfo", "All Firmwares have been downloaded"),
        Key("TrayMenu", "DownloadedBalloonInfo", "%s has been downloaded"),
        Key("TrayMenu", "NewAvailableBalloonInfo", "New firmware available"),
        Key("TrayMenu", "UpgradeFinishedBalloonInfo", "Upgrade finished: %d succeeded, %d failed"),

        Key("UI_PopupMessage", "Msg1", "Some cameras are still upgrading, please wait."),
        Key("UI_PopupMessage", "Msg2", "Please select camera first."),
        Key("UI_PopupMessage", "Msg3",
            "Please note, the video streaming will be disconnected during the firmware upgrade "
            "process, the whole upgrade process will take around %s minutes.",
            TEXT,
            "Don't unplug the power and ethernet cable during the firmware upgrade process. Would "
            "you want to continue?"),
        Key("UI_PopupMessage", "Msg5", "Camera is upgrading."),
        Key("UI_PopupMessage", "Msg6", "Please select at least one series."),
        Key("UI_PopupMessage", "Msg7", "Please enter the correct password."),
        Key("UI_PopupMessage", "NotACatalogue",
            "The firmware server did not answer with a firmware catalogue"),
        Key("UI_PopupMessage", "CatalogueWithoutSeries",
            "The firmware catalogue lists no series; the library was left as it was"),
        Key("UI_PopupMessage", "LibraryInUse",
            "The firmware library is in use by another program (pid %d); waiting\u2026"),
        Key("UI_PopupMessage", "Msg8",
            "The certificate of camera %1 has changed. Trusted: %2. Now: %3. Trust the new "
            "certificate?"),

        Key("DownloadPage", "DescriptionLabel", "Check and download firmware", BOTH),
        Key("DownloadPage", "SelectAllButton", "Select All", BOTH),
        Key("DownloadPage", "DeselectAllButton", "Cancel All", BOTH),
        Key("DownloadPage", "FirmwareList", "", STYLE),
        Key("DownloadPage", "NoField", "No"),
        Key("DownloadPage", "SeriesField", "Series"),
        Key("DownloadPage", "StatusField", "Status"),
        Key("DownloadPage", "ProgressField", "Progress", TEXT, nullptr, false),
        Key("DownloadPage", "LatestStatus", "Latest"),
        Key("DownloadPage", "OlderStatus", "Older"),
        Key("DownloadPage", "WaitingStatus", "Waiting"),
        Key("DownloadPage", "StopStatus", "Stop"),
        Key("DownloadPage", "FinishStatus", "Finish"),
        Key("DownloadPage", "NetworkBreakStatus", "Network break"),
        Key("DownloadPage", "FileIsNotExistStatus", "File is not exist!"),
        Key("DownloadPage", "Md5ConflictStatus", "MD5 conflict"),
        Key("DownloadPage", "TimeLeftStatus", "(%s left)"),
        Key("DownloadPage", "FirmwareListName", "Firmware series"),
        Key("DownloadPage", "SelectCell", "Select %s"),
        Key("DownloadPage", "NoServerNotice",
            "No firmware server is set, so no firmware series can be listed."),
        Key("DownloadPage", "SetServerButton", "Set firmware server…"),

        Key("ServerDialog", "Title", "Firmware server"),
        Key("ServerDialog", "AddressLabel", "Address of the firmware server:"),
        Key("ServerDialog", "Checking", "Checking %s …"),
        Key("ServerDialog", "CheckFailed", "No firmware catalogue could be fetched from %s (%d)."),

        Key("Upgrade1Page", "DescriptionLabel", "Please select the camera to upgrade firmware.",
            BOTH, "Please select the camera to upgrade firmware"),
        Key("Upgrade1Page", "Description1Label",
            "DO NOT unplug the power cord and Ethernet cable during the firmware upgrade process.",
            BOTH),
        Key("Upgrade1Page", "UpgradeButton", "Upgrade", BOTH),
        Key("Upgrade1Page", "SearchButton", "Search", BOTH),
        Key("Upgrade1Page", "BackButton", "Back", BOTH),
        Key("Upgrade1Page", "SelectAllButton", "Select All", BOTH),
        Key("Upgrade1Page", "DeselectAllButton", "Cancel All", BOTH),
        Key("Upgrade1Page", "SaveReportButton", "Save report…", BOTH),
        Key("Upgrade1Page", "CameraList", "", STYLE),
        Key("Upgrade1Page", "NoField", "No"),
        Key("Upgrade1Page", "UPnPField", "UPnP Name"),
        Key("Upgrade1Page", "ModelField", "Model Name"),
        Key("Upgrade1Page", "IPField", "IP Address"),
        Key("Upgrade1Page", "FirmwareField", "Current Camera Firmware", TEXT, "Firmware"),
        Key("Upgrade1Page", "ServerFirmwareField", "The Latest Firmware", TEXT, "Latest Firmware"),
        Key("Upgrade1Page", "MACField", "MAC Address", TEXT, nullptr, false),
        Key("Upgrade1Page", "UsernameField", "Username", TEXT, nullptr, false),
        Key("Upgrade1Page", "PasswordField", "Password"),
        Key("Upgrade1Page", "StatusField", "Status"),
        Key("Upgrade1Page", "SuccessStatus", "Success"),
        Key("Upgrade1Page", "WaitingStatus", "Waiting"),
        Key("Upgrade1Page", "TimeoutStatus", "Timeout"),
        Key("Upgrade1Page", "PWErrorStatus", "Password error"),
        Key("Upgrade1Page", "NotExistsStatus", "Not exists"),
        Key("Upgrade1Page", "UpgradeErrorStatus", "Upgrade error(%d)"),
        Key("Upgrade1Page", "LatestFirmwareStatus", "已是最新Firmware"),
        Key("Upgrade1Page", "NotConfirmedStatus", "Not confirmed"),
        Key("Upgrade1Page", "AddressConflictStatus", "Address conflict"),
        Key("Upgrade1Page", "AddCameraMenu", "Add camera by address…"),
        Key("Upgrade1Page", "RemoveAddressMenu", "Remove camera address"),
        Key("Upgrade1Page", "AddCameraTitle", "Add camera by address"),
        Key("Upgrade1Page", "AddCameraPrompt",
            "Address of a camera that the search does not reach (a.b.c.d, a.b.c.d:port or "
            "https://a.b.c.d):"),
        Key("Upgrade1Page", "AddressInvalidMsg",
            "\"%s\" is not a camera address. Loopback, multicast and broadcast addresses and "
            "0.0.0.0 cannot be added."),
        Key("Upgrade1Page", "NotACameraMsg",
            "%s is not one of our cameras; nothing else was sent to it."),
        Key("Upgrade1Page", "NoCameraAnsweredMsg",
            "No camera answered at %s. It stays on the list and is asked again at every search."),
        Key("Upgrade1Page", "NoFirmwareStatus", "No firmware in the library"),
        Key("Upgrade1Page", "CertificateChangedStatus", "Certificate changed"),
        Key("Upgrade1Page", "TimeLeftStatus", "(%s left)"),
        Key("Upgrade1Page", "CameraListName", "Cameras"),
        Key("Upgrade1Page", "ProgressListName", "Upgrade progress"),
        Key("Upgrade1Page", "SelectCell", "Select %s"),
        Key("Upgrade1Page", "PasswordPrompt", "<Enter password>"),
        Key("Upgrade1Page", "UpgradeButtonName", "Upgrade the ticked cameras"),

        Key("HistoryDialog", "Caption", "Upgrade history"),
        Key("HistoryDialog", "DateField", "Date"),
        Key("HistoryDialog", "CamerasField", "Cameras"),
        Key("HistoryDialog", "SucceededField", "Succeeded"),
        Key("HistoryDialog", "FailedField", "Failed"),
        Key("HistoryDialog", "SaveReportButton", "Save report…"),
        Key("HistoryDialog", "CloseButton", "Close"),
        Key("HistoryDialog", "SaveReportTitle", "Save the upgrade report"),
        Key("HistoryDialog", "ReportWriteError", "The report could not be written."),

        Key("OptionPage", "LangLabel", "Language", BOTH),
        Key("OptionPage", "CheckTimeLabel", "Auto check", BOTH),
        Key("OptionPage", "AutoStartLabel", "Automatic start when system startup.", BOTH),
        Key("OptionPage", "SaveButton", "Save", BOTH),
        Key("OptionPage", "LangComboBox", "", STYLE),
        Key("OptionPage", "CheckTimeComboBox", "", STYLE),
        Key("OptionPage", "AutoStartCheckBox", "", STYLE),

        Key("Language", "EN", "English"),
        Key("Language", "CH", "Traditional Chinese"),
        Key("Language", "CN", "Simplified Chinese"),
    };
}

}  // namespace

// A function-local static is initialised exactly once, even when the first calls come from several
// threads, so every caller sees the same vector.
const std::vector<LayoutKey>& LayoutInventory() {
    static const std::vector<LayoutKey> inventory = BuildInventory();
    return inventory;
}

// The search is linear and case-sensitive, unlike the profile reads, and the first matching row
// wins. For example, Main/ExitButton read for Reload gives "Hide", while read First it gives the
// empty first default.
QString LayoutDefault(const QString& section, const QString& key, LayoutRead read) {
    for (const LayoutKey& k : LayoutInventory()) {
        if (k.section != section || k.key != key) continue;
        // Reload uses reloadDefault only where a row set one. Upgrade1Page/MACField has none, so
        // both kinds of read give "MAC Address".
        return read == LayoutRead::Reload && !k.reloadDefault.isNull() ? k.reloadDefault
                                                                       : k.firstDefault;
    }
    // An unknown pair gives a null QString, so a caller using it as a default gets an empty text.
    return QString();
}
