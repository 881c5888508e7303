/*
 * Fills the managers' environment from one settings store at start-up. Every field is a plain read
 * except three: the camera account comes through CameraCredentialStore and has its password handed
 * to the trace layer, the camera addresses are read from the store's backend, and the clock is the
 * shared front-end clock.
 */
#include "app/FrontEndStart.h"

#include "app/CameraAddressSettings.h"
#include "app/CameraCredentialStore.h"
#include "app/FrontEndClock.h"
#include "app/Settings.h"
#include "platform/Trace.h"

ManagerEnvironment ManagerEnvironmentFromSettings(SettingsStore& settings) {
    ManagerEnvironment environment;
    environment.storageFolder = settings.StorageFolder();
    environment.serverUrl = settings.ServerUrl();
    environment.searchAdapters = settings.SearchAdapters();
    environment.firmwareCaBundle = settings.FirmwareCaBundle();
    environment.cameraCredentials = CameraCredentialStore(settings).Configured();
    RegisterTraceSecret(environment.cameraCredentials.password);
    environment.cameraAddresses = ReadCameraAddresses(settings.Backend());
    environment.clock = &FrontEndClock();
    return environment;
}
