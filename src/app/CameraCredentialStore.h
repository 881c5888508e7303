#pragma once

#include <QString>

#include "app/Settings.h"

// The default camera credentials: the user name lives in the settings ("CameraUser"), the
// password only in the system's credential store. With nothing configured, or without a
// reachable credential store, the factory account applies.
class CameraCredentialStore {
public:
    explicit CameraCredentialStore(SettingsStore& settings);

    // Reads once (blocking; call at start-up on the main thread).
    CameraCredentials Load();
    // Stores the password in the credential store; false when no store is reachable.
    bool Save(const CameraCredentials& credentials);

private:
    SettingsStore& settings_;
};
