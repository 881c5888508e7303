/*
 * Sends trace lines to a logging category and, once a file is set, appends them to that file.
 * Before output, each registered secret in a line is replaced by ****. One mutex guards the path
 * and the secret list and keeps lines whole.
 */
#include "platform/Trace.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(lcTrace, "fut.trace")

namespace {

struct TraceState {
    std::mutex lock;
    QString filePath;
    QStringList secrets;
};

TraceState& State() {
    static TraceState state;
    return state;
}

}  // namespace

void SetTraceFile(const QString& path) {
    std::lock_guard guard(State().lock);
    State().filePath = path;
}

void RegisterTraceSecret(const QString& secret) {
    if (secret.isEmpty()) return;
    std::lock_guard guard(State().lock);
    QStringList& secrets = State().secrets;
    // Each secret appears in the list once.
    if (secrets.contains(secret)) return;
    // Longest first: a password that contains another one is masked whole, not in part.
    const auto shorter = std::find_if(secrets.begin(), secrets.end(),
                                      [&](const QString& s) { return s.size() < secret.size(); });
    // Inserting before the first shorter entry keeps the list longest first, and equal lengths
    // keep the order in which they were registered.
    secrets.insert(shorter, secret);
}

void TraceLine(const QString& line) {
    auto& state = State();
    std::lock_guard guard(state.lock);
    QString masked = line;
    for (const QString& secret : state.secrets) masked.replace(secret, QStringLiteral("****"));
    // The logger gets the trimmed line, but the file gets the full masked line, so the caller's
    // line ending reaches the file.
    qCInfo(lcTrace).noquote() << masked.trimmed();
    if (state.filePath.isEmpty()) return;
    QFile file(state.filePath);
    // The file is reopened for each line and set to owner-only; when it cannot be opened, the line
    // is lost from the file but still reaches the logger.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(masked.toUtf8());
    }
}
