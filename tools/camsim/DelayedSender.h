#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

// Sends datagrams at their due time from one thread, each with the source address of the camera
// that answers (IP_PKTINFO), so many cameras can share one socket per protocol.
class DelayedSender {
public:
    DelayedSender();
    ~DelayedSender();

    void Send(int socket, in_addr source, sockaddr_in destination, std::string payload,
              int delayMs);

private:
    struct Job {
        std::chrono::steady_clock::time_point due;
        int socket;
        in_addr source;
        sockaddr_in destination;
        std::string payload;
        bool operator>(const Job& other) const { return due > other.due; }
    };
    void Run();
    static void SendNow(const Job& job);

    std::mutex lock_;
    std::condition_variable changed_;
    std::priority_queue<Job, std::vector<Job>, std::greater<Job>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace camsim
