/*
 * Keeps, per MAC address and under one mutex, the SHA-256 digests of the credential pairs a camera
 * refused. Attempt wraps each login so that a refused pair is not sent again until CameraRebooted
 * erases that address's set.
 */
#include "discovery/LoginBudget.h"

#include <QCryptographicHash>

#include "net/ResultCodes.h"
#include "platform/Trace.h"

QByteArray LoginBudget::PairDigest(const QString& userName, const QString& password) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(userName.toUtf8());
    // The NUL byte separates the two parts, so "ab" with "c" and "a" with "bc" give different
    // digests.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(password.toUtf8());
    return hash.result();
}

bool LoginBudget::MayTry(const QString& mac, const QString& userName,
                         const QString& password) const {
    std::lock_guard guard(lock_);
    auto found = refused_.find(mac);
    return found == refused_.end() || !found->second.contains(PairDigest(userName, password));
}

void LoginBudget::RecordRefused(const QString& mac, const QString& userName,
                                const QString& password) {
    std::lock_guard guard(lock_);
    refused_[mac].insert(PairDigest(userName, password));
}

void LoginBudget::CameraRebooted(const QString& mac) {
    std::lock_guard guard(lock_);
    refused_.erase(mac);
}

int LoginBudget::RefusedCount(const QString& mac) const {
    std::lock_guard guard(lock_);
    auto found = refused_.find(mac);
    return found == refused_.end() ? 0 : static_cast<int>(found->second.size());
}

int LoginBudget::Attempt(const QString& mac, const QString& userName, const QString& password,
                         const std::function<int()>& request) {
    // Only a pair with both fields empty counts as no login; it bypasses the budget.
    const bool login = !userName.isEmpty() || !password.isEmpty();
    if (!login) return request();
    if (!MayTry(mac, userName, password)) return HTTP_UNAUTHORIZED;
    const int result = request();
    // Only HTTP_UNAUTHORIZED counts as a refusal; time-outs and other failures leave the pair free
    // to be tried again. The set ignores repeats, so the traced count is of distinct pairs.
    if (result == HTTP_UNAUTHORIZED) {
        RecordRefused(mac, userName, password);
        Trace("RUVOzeverIriv - %s refused a login (%d refused since it last rebooted)\n",
              qUtf8Printable(mac), RefusedCount(mac));
    }
    return result;
}
