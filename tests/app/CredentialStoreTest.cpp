// The stored camera password is asked for without waiting: the caller goes on, the answer or the
// time-out decides once, and a late answer changes nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <optional>

#include "app/CameraCredentialStore.h"
#include "app/Settings.h"
#include "platform/SettingsBackend.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"

namespace {

// The fixture needs a QCoreApplication so timers and event loops can run. It stores "operator" as
// CameraUser so each case can check that the user name comes from settings. backend is declared
// before settings, so the store, which holds a reference to the backend, is destroyed first.
class CredentialStoreTest : public ::testing::Test {
protected:
    CredentialStoreTest() {
        backend = MakeFileSettingsBackend(dir.File("user"), dir.File("system"));
        settings = std::make_unique<SettingsStore>(*backend);
        backend->WriteValue(SettingsKey::Application, QStringLiteral("CameraUser"),
                            QStringLiteral("operator"));
    }
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    TempDir dir;
    std::unique_ptr<ISettingsBackend> backend;
    std::unique_ptr<SettingsStore> settings;
};

TEST_F(CredentialStoreTest, TheAnswerOrTheTimeOutDecidesOnceWithoutWaiting) {
    struct Case {
        const char* name;
        int answerAfterMs;  // -1: never
        int timeoutMs;
        QString password;  // what the caller ends with
    };
    // This is the password a caller ends with when no answer arrives in time.
    const QString factory = FactoryCameraCredentials().password;
    const Case cases[] = {
        {"answer in time", 0, 5000, QStringLiteral("s3cret")},
        {"locked keyring that never answers", -1, 50, factory},
        {"answer after the time-out", 200, 50, factory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        std::function<void(std::optional<QString>)> answer;
        // The keyring lookup keeps the reply callback and does not answer, so each case decides
        // when, or whether, the answer comes.
        CameraCredentialStore store(*settings, [&](QObject*, auto reply) { answer = reply; });
        int calls = 0;
        std::optional<CameraCredentials> loaded;
        store.LoadAsync(&context, c.timeoutMs, [&](const CameraCredentials& credentials) {
            ++calls;
            loaded = credentials;
        });
        // Zero calls here proves that LoadAsync returned before any answer or time-out.
        EXPECT_EQ(calls, 0);  // the caller went on
        ASSERT_TRUE(answer);
        bool answered = false;
        // A value of -1 never answers; `answered` is set at once, so only the time-out can end the
        // wait.
        if (c.answerAfterMs >= 0)
            QTimer::singleShot(c.answerAfterMs, &context, [&] {
                answer(QStringLiteral("s3cret"));
                answered = true;
            });
        else
            answered = true;
        // The wait needs both the result and the answer. In the late case the answer at 200 ms has
        // run by the time calls is checked, so a count of 1 shows the late answer changed nothing.
        ASSERT_TRUE(RunEventsUntil([&] { return loaded.has_value() && answered; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(loaded->userName, QStringLiteral("operator"));
        EXPECT_EQ(loaded->password, c.password);
    }
}

TEST_F(CredentialStoreTest, NoEntryKeepsTheFactoryPasswordAndLoadWaitsInItsOwnLoop) {
    // Answering std::nullopt at once stands for a keyring with no stored entry.
    CameraCredentialStore store(*settings,
                                [](QObject*, auto reply) { reply(std::nullopt); });
    const CameraCredentials loaded = store.Load(5000);
    EXPECT_EQ(loaded.userName, QStringLiteral("operator"));
    EXPECT_EQ(loaded.password, FactoryCameraCredentials().password);
}

}  // namespace
