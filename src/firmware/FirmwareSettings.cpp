/*
 * Builds the program's firmware manager from the settings: the CA bundle is installed process-wide
 * first, then the manager is made with the storage folder and server URL.
 */
#include "firmware/FirmwareSettings.h"

#include "app/Settings.h"
#include "firmware/FirmwareManager.h"
#include "net/HttpRequests.h"

std::unique_ptr<FirmwareManager> CreateFirmwareManager(const SettingsStore& settings,
                                                       IConnectivity& connectivity,
                                                       IFirmwareTransport& transport) {
    // Installed before the manager exists, so none of its server fetches can start ahead of this
    // bundle.
    SetFirmwareCaBundle(settings.FirmwareCaBundle());
    return std::make_unique<FirmwareManager>(settings.StorageFolder(), settings.ServerUrl(),
                                             connectivity, transport);
}
