#pragma once

#include "app/Managers.h"

class SettingsStore;

// What both front ends read from the settings at start-up: storage folder, server, adapters,
// the firmware server's CA bundle and the default camera account as configured, with the factory
// password (the stored one comes from CameraCredentialStore, which each front end asks in its
// own way), on the front-end clock. Connectivity, transports and the message pump are each front
// end's own.
ManagerEnvironment ManagerEnvironmentFromSettings(SettingsStore& settings);
