#pragma once

#include <QString>

#include "app/Settings.h"

// The default camera credentials: the user name lives in the settings ("CameraUser"), the
// password only in the system's credential store. With nothing configured, or without a
// reachable credential store, the factory values "admin" / "tovqe" apply.
class CameraCredentialStore {
public:
    static constexpr const char* FACTORY_USER = "admin";
    static constexpr const char* FACTORY_PASSWORD = "tovqe";

    explicit CameraCredentialStore(SettingsStore& settings);

    // Reads once (blocking; call at start-up on the main thread).
    CameraCredentials Load();
    // Stores the password in the credential store; false when no store is reachable.
    bool Save(const CameraCredentials& credentials);

private:
    SettingsStore& settings_;
};

// The credentials read at start-up, shared by every manager that tries factory settings.
CameraCredentials DefaultCameraCredentials();
void SetDefaultCameraCredentials(const CameraCredentials& credentials);
