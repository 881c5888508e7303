/*
 * A background thread accepts loopback connections one at a time. It reads each request until the
 * head's blank line and Content-Length body bytes have arrived, stores head and body under lock_,
 * and sends the canned response. Requests copies what has been stored. The destructor sets
 * stopping_, which every wait loop checks at least each kPollMs, then joins the thread before
 * closing the listener.
 */
#include "RawRequestCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>

namespace {

constexpr int kPollMs = 20;
// Stops buffering one connection at 64 MiB, however large its Content-Length.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

// Header names match case-insensitively. No Content-Length, or a value that does not parse, gives
// 0, so the request ends at its blank line.
qsizetype ContentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            return trimmed.mid(15).trimmed().toLongLong();
    }
    return 0;
}

}  // namespace

RawRequestCapture::RawRequestCapture(QByteArray response) : response_(std::move(response)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // sin_port is left 0 so the system picks a free port, which getsockname reads back. If any
    // step fails, port_ stays 0.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(listenFd_, 8) == 0 &&
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
    // The thread starts last, after port_ is known and response_ is set.
    thread_ = std::thread([this] { Run(); });
}

RawRequestCapture::~RawRequestCapture() {
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::vector<RawRequestCapture::Request> RawRequestCapture::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void RawRequestCapture::Run() {
    while (!stopping_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, kPollMs) <= 0) continue;
        const int connection = ::accept(listenFd_, nullptr, nullptr);
        if (connection < 0) continue;
        Serve(connection);
        ::close(connection);
    }
}

void RawRequestCapture::Serve(int connection) {
    QByteArray bytes;
    qsizetype headEnd = -1;
    qsizetype total = -1;
    char buffer[65536];
    // Reading stops when stopping, once the full request is in, at the size cap, or when the peer
    // closes or errors.
    while (!stopping_ && (total < 0 || bytes.size() < total) && bytes.size() < kMaxRequestBytes) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0) continue;
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        bytes.append(buffer, count);
        // Total is computed once, from the head only. A head of 100 bytes (headEnd 96) with
        // Content-Length 20 gives 120.
        if (headEnd < 0 && (headEnd = bytes.indexOf("\r\n\r\n")) >= 0)
            total = headEnd + 4 + ContentLength(bytes.left(headEnd + 4));
    }
    // Without a complete head nothing is recorded and no response is sent.
    if (headEnd < 0) return;
    {
        std::lock_guard guard(lock_);
        requests_.push_back({bytes.left(headEnd + 4), bytes.mid(headEnd + 4)});
    }
    ::send(connection, response_.constData(), static_cast<size_t>(response_.size()), MSG_NOSIGNAL);
}
