#include "app/CameraCredentialStore.h"

#include <QEventLoop>

#include "platform/Trace.h"

#ifdef FUT_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {

const QString SERVICE = QStringLiteral("Quorvane Firmware Upgrade Tool");
const QString PASSWORD_KEY = QStringLiteral("DefaultCameraPassword");

// Without a session bus no credential store can answer; asking would only wait for a time-out.
bool CredentialStoreReachable() {
#ifdef FUT_HAVE_KEYCHAIN
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return false;
#endif
}

}  // namespace

CameraCredentialStore::CameraCredentialStore(SettingsStore& settings) : settings_(settings) {}

CameraCredentials CameraCredentialStore::Load() {
    CameraCredentials credentials = FactoryCameraCredentials();
    if (auto user = settings_.ReadText(SettingsKey::Application, QStringLiteral("CameraUser"),
                                       SettingsStore::PATH_VALUE_CHARS);
        user && !user->isEmpty())
        credentials.userName = *user;
    if (!CredentialStoreReachable()) {
        TraceLine(QStringLiteral("RUVOzeverIriv - No credential store, factory camera password in use.\n"));
        return credentials;
    }
#ifdef FUT_HAVE_KEYCHAIN
    QKeychain::ReadPasswordJob job(SERVICE);
    job.setAutoDelete(false);
    job.setKey(PASSWORD_KEY);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::NoError) {
        credentials.password = job.textData();
        RegisterTraceSecret(credentials.password);
    } else if (job.error() == QKeychain::EntryNotFound) {
        // Nothing configured: the factory password applies.
    } else {
        TraceLine(QStringLiteral("RUVOzeverIriv - Credential store unreachable, factory camera password in use.\n"));
    }
#endif
    return credentials;
}

bool CameraCredentialStore::Save(const CameraCredentials& credentials) {
    settings_.Backend().WriteValue(SettingsKey::Application, QStringLiteral("CameraUser"),
                                   credentials.userName);
    if (!CredentialStoreReachable()) return false;
#ifdef FUT_HAVE_KEYCHAIN
    QKeychain::WritePasswordJob job(SERVICE);
    job.setAutoDelete(false);
    job.setKey(PASSWORD_KEY);
    job.setTextData(credentials.password);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
#else
    return false;
#endif
}
