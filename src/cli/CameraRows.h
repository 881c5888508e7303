#pragma once

#include <QString>
#include <vector>

class UpgradePageState;

// A camera listed on the upgrade page, as the command line reports and chooses it.
struct CameraRow {
    QString key;  // the camera list's key, its MAC address text
    QString name;
    QString modelText;  // as listed (after the model rule)
    QString host;
    QString firmwareVersion;  // current firmware as listed
    QString latestFirmware;   // newest stored image for it; empty when none
    QString userName;
    QString password;
    bool defaultLogin = false;  // discovery logged in with the default credentials ("****")
    // The error the page lists the camera with instead of its login ("Address conflict": no
    // credentials go to it); empty when none.
    QString error;
};

// The rows of the page's camera list, top to bottom.
std::vector<CameraRow> ListedCameras(const UpgradePageState& page);
