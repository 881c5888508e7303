#pragma once

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A listener on 127.0.0.1 that keeps the exact bytes of each request (head and body, as far as
// Content-Length goes) and answers every one with the same canned response, then closes. The
// multipart parser of the HTTP test server does not expose the raw body; this one does.
class RawRequestCapture {
public:
    struct Request {
        QByteArray head;  // request line and headers, up to and including the blank line
        QByteArray body;
    };

    explicit RawRequestCapture(QByteArray response);
    ~RawRequestCapture();
    RawRequestCapture(const RawRequestCapture&) = delete;
    RawRequestCapture& operator=(const RawRequestCapture&) = delete;

    int Port() const { return port_; }
    std::vector<Request> Requests() const;

private:
    void Run();
    void Serve(int connection);

    const QByteArray response_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};
