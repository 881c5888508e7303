/*
 * Sends queued datagrams at their due time from one worker thread started in the constructor. Send
 * pushes a job and wakes the worker. Run sleeps until the earliest job is due and sends it without
 * holding the lock. The destructor sets stopping_ and joins, so jobs still queued then are dropped
 * unsent.
 */
#include "DelayedSender.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "EventLog.h"

namespace camsim {
namespace {

constexpr long long LATE_MS = 100;

}  // namespace

// thread_ is the last member, so everything Run touches is constructed before the thread starts;
// it must stay last.
DelayedSender::DelayedSender() : thread_([this] { Run(); }) {}

DelayedSender::~DelayedSender() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DelayedSender::Send(int socket, in_addr source, sockaddr_in destination, std::string payload,
                         int delayMs) {
    {
        std::lock_guard guard(lock_);
        jobs_.push({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), socket,
                    source, destination, std::move(payload)});
    }
    // Wakes the worker even when it is waiting for a later job, since this one may be due earlier.
    changed_.notify_all();
}

void DelayedSender::Run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (jobs_.empty()) {
            changed_.wait(guard);
            continue;
        }
        const auto due = jobs_.top().due;
        if (std::chrono::steady_clock::now() < due) {
            // Each wait ends in continue, so stopping_ and the earliest job are checked again
            // after any wakeup, spurious or not.
            changed_.wait_until(guard, due);
            continue;
        }
        Job job = jobs_.top();
        jobs_.pop();
        // Unlocked while logging and sending, so Send and the destructor do not wait on sendmsg.
        guard.unlock();
        const auto lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - due)
                                .count();
        // Late answers are what a client with a short receive phase misses.
        if (lateMs >= LATE_MS)
            LogEvent("an answer left %lld ms late", static_cast<long long>(lateMs));
        SendNow(job);
        guard.lock();
    }
}

void DelayedSender::SendNow(const Job& job) {
    // iovec takes a non-const pointer; sendmsg only reads the payload.
    iovec io{const_cast<char*>(job.payload.data()), job.payload.size()};
    sockaddr_in destination = job.destination;
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    // Room for exactly one control message, aligned for cmsghdr; only ipi_spec_dst is set, to
    // choose the source address.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst = job.source;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    // A failed send is logged and the job dropped, never retried; MSG_NOSIGNAL avoids a SIGPIPE.
    if (::sendmsg(job.socket, &message, MSG_NOSIGNAL) < 0)
        LogEvent("an answer was not sent: %s", std::strerror(errno));
}

}  // namespace camsim
