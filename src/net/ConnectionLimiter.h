#pragma once

#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>

// Bounds how many connections the process holds to one server (host:port) at once; a transfer
// takes a slot around its connection and waits while the server's slots are all taken.
class ConnectionLimiter {
public:
    static constexpr int kDefaultPerHost = 5;

    explicit ConnectionLimiter(int perHost = kDefaultPerHost);
    ConnectionLimiter(const ConnectionLimiter&) = delete;
    ConnectionLimiter& operator=(const ConnectionLimiter&) = delete;

    // The limit shared by every transfer of the process.
    static ConnectionLimiter& Global();

    // A held slot; released when it is destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        friend class ConnectionLimiter;
        Slot(ConnectionLimiter* owner, QString key);
        ConnectionLimiter* owner_;
        QString key_;
    };

    // Blocks until a slot for `hostPort` (for example "camera1:80") is free and takes it.
    [[nodiscard]] Slot Acquire(const QString& hostPort);
    int InUse(const QString& hostPort) const;

private:
    void Release(const QString& key);

    const int perHost_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    std::map<QString, int> inUse_;
};
