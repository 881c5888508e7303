/*
 * Runs a multicast search on its own thread. The subclass's group address is parsed and one socket
 * is bound to LocalPort. Each pass sends GetRequestCount requests on every adapter, listens
 * through one receive phase and then pauses. A run ends with 0 when the group address or the
 * socket fails, and with 1 otherwise.
 */
#include "discovery/CMulticastSearch.h"

#include <array>

#include "discovery/UdpSocket.h"
#include "platform/Clock.h"

bool CMulticastSearch::Start() {
    return StartRun([this] { return RunWorker(); });
}

int CMulticastSearch::RunWorker() {
    uint32_t group = 0;
    if (!ParseIpv4(GroupAddress().toLatin1().constData(), group)) return 0;
    const QList<LocalAdapter> adapters = EnumerateAdapters();
    UdpSocket socket;
    if (!socket.Open() || !socket.SetReuseAddress() || !socket.Bind(0, LocalPort())) return 0;
    socket.SetReceiveBuffer(SOCKET_RECEIVE_QUEUE_BYTES);

    const SearchTiming timing = Timing();
    std::array<char, REQUEST_BUFFER_BYTES> request{};
    for (int pass = 0; pass < GetPassCount() && !StopRequested(); ++pass) {
        for (int index = 0; index < adapters.size() && !StopRequested(); ++index) {
            const LocalAdapter& adapter = adapters[index];
            // Turning loop off means our own requests never come back to this socket, and TTL 1
            // keeps requests on the local link.
            if (!socket.SetMulticastLoop(false) || !socket.SetMulticastTtl(1) ||
                !socket.SetMulticastInterface(adapter.address))
                continue;
            // The group is joined only on the first pass. An adapter that fails to join is skipped
            // for that pass, and later passes send on it without joining.
            if (pass == 0 && !socket.JoinGroup(group, adapter.address)) continue;
            for (int number = 0; number < GetRequestCount() && !StopRequested(); ++number) {
                request.fill(0);
                int length = BuildRequest(adapter, number, request.data(), REQUEST_BUFFER_BYTES);
                if (length < 0 || length > REQUEST_BUFFER_BYTES) length = 0;
                socket.SendTo(request.data(), length, group, RemotePort());
                CountRequestSent();
                // The gap between requests is slept in full, even after Stop.
                Clock().SleepMs(static_cast<uint32_t>(timing.requestGapMs));
            }
        }
        ReceivePhase(socket, [this](const char* data, int length, ReplyBuffer& reply) {
            return CheckReply(data, length, reply);
        });
        SleepUnlessStopped(timing.passPauseMs);
    }
    return 1;
}
