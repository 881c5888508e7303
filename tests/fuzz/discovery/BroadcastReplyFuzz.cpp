// libFuzzer target for the broadcast reply path: datagram -> CheckReply -> reply text -> record,
// as the receive phase and the handler do it (without the CGI probe). Checks: no crash, no read
// or write out of bounds, and the record's fields never exceed their field widths.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "discovery/BroadcastWire.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CameraRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CQVBroadcastSearch search;  // never started: no socket, no thread
    if (size > CSearch::RECEIVE_BUFFER_BYTES) size = CSearch::RECEIVE_BUFFER_BYTES;
    // An exact-size copy, so that reading past the datagram is caught.
    std::vector<char> datagram(data, data + size);
    ReplyBuffer reply;
    if (!search.CheckReply(datagram.data(), static_cast<int>(size), reply)) return 0;
    if (std::memchr(reply.bytes.data(), 0, reply.bytes.size()) == nullptr) std::abort();

    const QString text = QString::fromUtf8(reply.bytes.data());
    CameraRecord record;
    BroadcastWire::BuildRecord(text, record);
    if (record.macAddress.toUtf8().size() >= BroadcastWire::FIELD_WIDTHS[8]) std::abort();
    if (record.host.toUtf8().size() >= BroadcastWire::FIELD_WIDTHS[3]) std::abort();
    search.MatchesFilter(record.manufacturer);
    BuildWebUrl(record);
    return 0;
}
