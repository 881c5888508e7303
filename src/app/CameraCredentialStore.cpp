/*
 * Resolves the default camera credentials. The user name comes from the application settings, and
 * the password comes through a pluggable reader that defaults to the system keychain when built
 * with it. LoadAsync races that read against a single-shot timer through one shared Pending
 * record: whichever comes first takes the callback and delivers, and the other finds it empty.
 * Load wraps LoadAsync in a private event loop. Save writes the user name to the settings, then
 * writes the password and blocks until the keychain job finishes.
 */
#include "app/CameraCredentialStore.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <memory>
#include <utility>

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
    // Only the session bus variable is checked: unset or empty counts as no store.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return false;
#endif
}

// With no store, answer runs before this returns. Otherwise it runs from the job's finished
// handler, whose connection is bound to context and is dropped if context is destroyed first.
void ReadFromSystemStore(QObject* context, std::function<void(std::optional<QString>)> answer) {
    if (!CredentialStoreReachable()) {
        TraceLine(QStringLiteral("RUVOzeverIriv - No credential store, factory camera password in use.\n"));
        answer(std::nullopt);
        return;
    }
#ifdef FUT_HAVE_KEYCHAIN
    // Deletes itself once it has finished, also when nobody waits for it any more.
    auto* job = new QKeychain::ReadPasswordJob(SERVICE);
    job->setAutoDelete(true);
    job->setKey(PASSWORD_KEY);
    // answer is captured by value, so the handler owns it after this function has returned.
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job* done) {
        if (done->error() == QKeychain::NoError) {
            answer(static_cast<QKeychain::ReadPasswordJob*>(done)->textData());
            return;
        }
        // No entry: nothing configured, the factory password applies.
        if (done->error() != QKeychain::EntryNotFound)
            TraceLine(QStringLiteral("RUVOzeverIriv - Credential store unreachable, factory camera password in use.\n"));
        answer(std::nullopt);
    });
    job->start();
#else
    Q_UNUSED(context);
#endif
}

}  // namespace

// An empty reader falls back to ReadFromSystemStore; tests or other callers can pass their own.
CameraCredentialStore::CameraCredentialStore(SettingsStore& settings, PasswordRead read)
    : settings_(settings), read_(read ? std::move(read) : PasswordRead(ReadFromSystemStore)) {}

CameraCredentials CameraCredentialStore::Configured() const {
    CameraCredentials credentials = FactoryCameraCredentials();
    // A missing or empty user name keeps the factory user name.
    if (auto user = settings_.ReadText(SettingsKey::Application, QStringLiteral("CameraUser"),
                                       SettingsStore::PATH_VALUE_CHARS);
        user && !user->isEmpty())
        credentials.userName = *user;
    return credentials;
}

void CameraCredentialStore::LoadAsync(QObject* context, int timeoutMs,
                                      std::function<void(const CameraCredentials&)> done) {
    // The first of the answer and the time-out decides; the other finds it done.
    struct Pending {
        CameraCredentials credentials;
        std::function<void(const CameraCredentials&)> done;
    };
    // Pending starts as Configured(), so the timeout path delivers the configured user with the
    // factory password. The shared pointer keeps it alive for both lambdas without capturing this.
    auto pending = std::make_shared<Pending>(Pending{Configured(), std::move(done)});
    QTimer::singleShot(timeoutMs, context, [pending] {
        if (!pending->done) return;
        TraceLine(QStringLiteral("RUVOzeverIriv - Credential store did not answer in time, factory camera password in use.\n"));
        // std::exchange empties done before calling it, so the later of timer and answer returns
        // at its first check.
        std::exchange(pending->done, nullptr)(pending->credentials);
    });
    read_(context, [pending](std::optional<QString> password) {
        if (!pending->done) return;
        if (password) {
            RegisterTraceSecret(*password);
            pending->credentials.password = *password;
        }
        std::exchange(pending->done, nullptr)(pending->credentials);
    });
}

CameraCredentials CameraCredentialStore::Load(int timeoutMs) {
    // When Load returns, this local context is destroyed, which cancels the still-pending timer
    // and keychain connection bound to it.
    QObject context;
    QEventLoop loop;
    std::optional<CameraCredentials> loaded;
    LoadAsync(&context, timeoutMs, [&](const CameraCredentials& credentials) {
        loaded = credentials;
        loop.quit();
    });
    // A reader that answers synchronously has already set loaded and called quit before exec, and
    // that quit would not end a later exec, so the loop is skipped.
    if (!loaded) loop.exec();
    return *loaded;
}

bool CameraCredentialStore::Save(const CameraCredentials& credentials) {
    // The user name is written whether or not a store is reachable, and its write result is
    // ignored; the return value reflects only the password.
    settings_.Backend().WriteValue(SettingsKey::Application, QStringLiteral("CameraUser"),
                                   credentials.userName);
    if (!CredentialStoreReachable()) return false;
#ifdef FUT_HAVE_KEYCHAIN
    QKeychain::WritePasswordJob job(SERVICE);
    // The job lives on the stack, so it must not delete itself.
    job.setAutoDelete(false);
    job.setKey(PASSWORD_KEY);
    job.setTextData(credentials.password);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Blocks in a nested loop until the job finishes; there is no time-out here.
    loop.exec();
    return job.error() == QKeychain::NoError;
#else
    return false;
#endif
}
