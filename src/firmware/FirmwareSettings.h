#pragma once

#include <memory>

class FirmwareManager;
class IConnectivity;
class IFirmwareTransport;
class SettingsStore;

// The firmware manager as the program builds it: storage folder and server URL from the settings,
// and the settings' CA bundle for verifying the firmware server (process-wide).
std::unique_ptr<FirmwareManager> CreateFirmwareManager(const SettingsStore& settings,
                                                       IConnectivity& connectivity,
                                                       IFirmwareTransport& transport);
