#pragma once

#include <QString>

class CameraList;
class FirmwareManager;

// A found camera as the upgrade page lists it.
struct CameraRow {
    QString key;  // the camera list's key, its MAC address text
    QString name;
    QString modelText;  // announced model after the model rule
    QString host;
    QString firmwareVersion;  // as the camera reports it
    QString latestFirmware;   // newest stored image for it; empty when none
    QString userName;
    QString password;
    bool defaultLogin = false;  // discovery logged in with the default credentials ("****")
};

// Builds the row of a found camera as the upgrade page does: a "KX-211Rp" is listed (and from
// now on stored) as "KX-210Kp"; the newest firmware is looked up for hardware version "V2", then
// "V1". False when the camera is no longer in the list.
bool BuildCameraRow(CameraList& cameras, const FirmwareManager& firmware, const QString& key,
                    CameraRow& row);
