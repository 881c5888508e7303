#pragma once

#include <QList>

#include "discovery/CameraAddress.h"

class ISettingsBackend;

// The cameras the user added by address in the window, remembered in the user's settings as
// "CameraAddresses": CameraAddress texts separated by commas. Entries that no longer parse are
// left out when read.
QList<CameraAddress> ReadCameraAddresses(ISettingsBackend& backend);
bool SaveCameraAddresses(ISettingsBackend& backend, const QList<CameraAddress>& addresses);
