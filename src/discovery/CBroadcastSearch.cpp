/*
 * Runs a broadcast search on its own thread. One socket bound to LOCAL_PORT sends each pass's
 * request on every adapter. After all passes, a single receive phase hands accepted datagrams to
 * HandleReply.
 */
#include "discovery/CBroadcastSearch.h"

#include <array>

#include "discovery/UdpSocket.h"

bool CBroadcastSearch::Start() {
    return StartRun([this] { return RunWorker(); });
}

int CBroadcastSearch::RunWorker() {
    const QList<LocalAdapter> adapters = EnumerateAdapters();
    UdpSocket socket;
    // A socket that cannot be opened or bound ends the run with result 0, which RunEnded records.
    if (!socket.Open() || !socket.SetReuseAddress() || !socket.Bind(0, LOCAL_PORT)) return 0;
    socket.SetReceiveBuffer(SOCKET_RECEIVE_QUEUE_BYTES);

    std::array<char, REQUEST_BUFFER_BYTES> request{};
    for (int pass = 0; pass < GetPassCount() && !StopRequested(); ++pass) {
        for (int index = 0; index < adapters.size() && !StopRequested(); ++index) {
            // An adapter whose broadcast option cannot be set is skipped, but a failed
            // SetReuseAddress ends the whole run.
            if (!socket.SetBroadcast()) continue;
            if (!socket.SetReuseAddress()) return 0;
            request.fill(0);
            int length = BuildRequest(adapters[index], request.data(), REQUEST_BUFFER_BYTES);
            // A length outside 0 to capacity from the subclass sends an empty datagram instead.
            if (length < 0 || length > REQUEST_BUFFER_BYTES) length = 0;
            socket.SendTo(request.data(), length, 0xFFFFFFFFu, REMOTE_PORT,
                          adapters[index].interfaceIndex);
            CountRequestSent();
        }
    }
    ReceivePhase(socket, [this](const char* data, int length, ReplyBuffer& reply) {
        return CheckReply(data, length, reply);
    });
    return 1;
}
