// libFuzzer target for the SSDP path: the same bytes are read as an answer datagram (LOCATION) and
// as a device description (elements, UDN, presentation URL). Checks: no crash, no read or write
// out of bounds, a LOCATION that always fits the reply buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "discovery/CameraRecord.h"
#include "discovery/ISearch.h"
#include "discovery/SsdpWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 102400) size = 102400;  // the most a description fetch returns
    std::vector<char> bytes(data, data + size);

    ReplyBuffer reply;
    const int datagramLength = size > 4096 ? 4096 : static_cast<int>(size);
    if (SsdpWire::ExtractLocation(bytes.data(), datagramLength, reply)) {
        if (std::memchr(reply.bytes.data(), 0, reply.bytes.size()) == nullptr) std::abort();
        CameraRecord fromUrl;
        ParseCameraUrl(fromUrl, QString::fromUtf8(reply.bytes.data()));
    }

    CameraRecord record;
    const QString description = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(size));
    if (SsdpWire::BuildRecord(description, record) == SsdpWire::Verdict::Candidate &&
        record.host.isEmpty())
        std::abort();  // a candidate always has an address to talk to
    return 0;
}
