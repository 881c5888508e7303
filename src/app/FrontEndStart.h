#pragma once

#include "app/Managers.h"

class SettingsStore;

// What both front ends read from the settings at start-up: storage folder, server, adapters,
// the firmware server's CA bundle and the default camera account (from the credential store,
// blocking: call on the main thread), on the front-end clock. Connectivity, transports and the
// message pump are each front end's own.
ManagerEnvironment ManagerEnvironmentFromSettings(SettingsStore& settings);
