#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <set>

// Camera firmware locks its account for minutes after a few refused logins. The budget allows
// each camera at most one refused login per credential pair while the program runs: once a
// camera refused a pair, that pair is not sent to it again until the camera reboots. A new
// password is a new pair. Only a digest of each pair is kept. Thread-safe.
class LoginBudget {
public:
    // False when the camera with this MAC address refused this pair since it last rebooted.
    bool MayTry(const QString& mac, const QString& userName, const QString& password) const;
    void RecordRefused(const QString& mac, const QString& userName, const QString& password);
    // The camera rebooted (an upgrade restarted it): its lockout counter is back at zero.
    void CameraRebooted(const QString& mac);
    // Refusals recorded for the camera since it last rebooted.
    int RefusedCount(const QString& mac) const;
    // Runs `request` (one request to the camera, answering a result code) within the budget: a
    // pair the camera refused before is not sent (HTTP_UNAUTHORIZED at once), and a refusal is
    // recorded. Without credentials it is no login and simply runs.
    int Attempt(const QString& mac, const QString& userName, const QString& password,
                const std::function<int()>& request);

private:
    static QByteArray PairDigest(const QString& userName, const QString& password);

    mutable std::mutex lock_;
    std::map<QString, std::set<QByteArray>> refused_;  // by MAC address
};
