#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/Settings.h"

class QObject;

// The default camera credentials: the user name lives in the settings ("CameraUser"), the
// password only in the system's credential store. With nothing configured, or without a
// reachable credential store, the factory account applies.
//
// The store is asked without waiting: a locked keyring can take as long as its user does to
// unlock it, and the window must not stand still meanwhile. An answer that has not come within
// the time-out is not waited for: the factory password stays for the run.
class CameraCredentialStore {
public:
    static constexpr int READ_TIMEOUT_MS = 10000;

    // One read of the stored password. `answer` is called once, on the event loop of
    // `context`'s thread: the password, or nothing (no entry, no store, an error).
    using PasswordRead =
        std::function<void(QObject* context, std::function<void(std::optional<QString>)> answer)>;

    // `read`: empty for the system's credential store.
    explicit CameraCredentialStore(SettingsStore& settings, PasswordRead read = {});

    // The configured user name with the factory password: what applies until the store answers.
    CameraCredentials Configured() const;
    // Asks the store; `done` runs once on `context`'s thread (before this returns when the store
    // answers at once): with the stored password, or with Configured() when the store has none
    // or has not answered within `timeoutMs`. This object need not outlive the read.
    void LoadAsync(QObject* context, int timeoutMs,
                   std::function<void(const CameraCredentials&)> done);
    // The same, waited for in an event loop of its own (the command line, which has no window).
    CameraCredentials Load(int timeoutMs = READ_TIMEOUT_MS);
    // Stores the password in the credential store; false when no store is reachable.
    bool Save(const CameraCredentials& credentials);

private:
    SettingsStore& settings_;
    PasswordRead read_;
};
