// Registered passwords never reach a trace: neither the trace file nor the logging category.
#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

#include "platform/Trace.h"
#include "support/TempDir.h"

namespace {

// Capture may run on whichever thread logs, so the list is guarded, and the test takes the lock
// again before reading it.
std::mutex logLock;
QStringList logged;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Only messages of the trace category are kept; any other Qt message logged meanwhile is
    // dropped.
    if (QLatin1String(context.category) != QLatin1String("fut.trace")) return;
    std::lock_guard guard(logLock);
    logged.append(message);
}

TEST(Trace, RegisteredPasswordsAreMaskedInTheFileAndTheLog) {
    TempDir dir;
    const QString path = dir.File(QStringLiteral("trace.log"));
    SetTraceFile(path);
    // Enables info output of the fut.trace category so that trace lines reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("fut.trace.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(Capture);

    RegisterTraceSecret(QString());  // nothing to mask: must not blank the line
    RegisterTraceSecret(QStringLiteral("pw"));
    RegisterTraceSecret(QStringLiteral("tovqe"));
    // Registered after a password it contains: the longer one is masked whole.
    RegisterTraceSecret(QStringLiteral("pw-Long"));
    // Both occurrences of tovqe become ****; the address and the rest of the line stay as they
    // are.
    TraceLine(QStringLiteral("RUVOzeverIriv - login admin:tovqe to 10.0.0.1, again tovqe\n"));
    TraceLine(QStringLiteral("RUVOzeverIriv - camera pw-Long, then pw\n"));
    TraceLine(QStringLiteral("RUVOzeverIriv - nothing secret\n"));

    // Restored before any assert, so a failing assert cannot leave Capture installed for later
    // tests.
    qInstallMessageHandler(previous);
    SetTraceFile(QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "RUVOzeverIriv - login admin:**** to 10.0.0.1, again ****\n"
              "RUVOzeverIriv - camera ****, then ****\n"
              "RUVOzeverIriv - nothing secret\n");
    // Neither the group nor others may read the trace file, so both bits must be clear.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    std::lock_guard guard(logLock);
    // Logged messages carry no trailing newline, so joining them with newlines gives the file text
    // minus its final newline.
    EXPECT_EQ(logged.join(u'\n').toStdString(),
              "RUVOzeverIriv - login admin:**** to 10.0.0.1, again ****\n"
              "RUVOzeverIriv - camera ****, then ****\n"
              "RUVOzeverIriv - nothing secret");
}

}  // namespace
