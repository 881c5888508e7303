/*
 * Connects the maker's broadcast protocol to the broadcast worker. Requests come from
 * BroadcastWire, CheckReply decodes each datagram into reply text, and HandleReply runs
 * HandleReplyText on the handler pool. A reply is reported once per host and MAC only if it builds
 * a candidate record, passes the maker filter and names its own source address. Speed domes are
 * then asked for firmware properties with the default credentials, within the login budget.
 */
#include "discovery/CQVBroadcastSearch.h"

#include <cstring>

#include "discovery/BroadcastWire.h"
#include "discovery/BudgetedCameraRequests.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraProbes.h"
#include "discovery/CameraRecord.h"
#include "net/CertificatePinning.h"

CQVBroadcastSearch::CQVBroadcastSearch(IClock& clock)
    : CBroadcastSearch(QStringLiteral("Broadcast"), clock) {}

// Stopping here, while the derived part still exists, keeps worker threads from calling these
// overrides after it is destroyed.
CQVBroadcastSearch::~CQVBroadcastSearch() { ShutDown(); }

int CQVBroadcastSearch::BuildRequest(const LocalAdapter&, char* buffer, int capacity) {
    return BroadcastWire::BuildRequest(buffer, capacity);
}

bool CQVBroadcastSearch::CheckReply(const char* data, int length, ReplyBuffer& reply) {
    char text[BroadcastWire::REPLY_TEXT_BYTES];
    const int textLength = BroadcastWire::DecodeReply(data, length, text, sizeof text);
    // The text is copied with its terminating zero so that HandleReply can measure it with
    // strnlen.
    std::memcpy(reply.bytes.data(), text, static_cast<size_t>(textLength) + 1);
    return BroadcastWire::HasSignature(text);
}

void CQVBroadcastSearch::HandleReply(const ReplyBuffer& reply) {
    const QString text =
        QString::fromUtf8(reply.bytes.data(), strnlen(reply.bytes.data(), reply.bytes.size()));
    const uint32_t source = reply.source;
    StartHandler(source, [this, text, source](bool runEnded) {
        return HandleReplyText(text, source, runEnded);
    });
}

HandlerOutcome CQVBroadcastSearch::HandleReplyText(const QString& text, uint32_t source,
                                                   bool runEnded) {
    CameraRecord built;
    // The address in the reply must be the one it came from: requests go nowhere else.
    if (source == 0 ||
        BroadcastWire::BuildRecord(text, built) != BroadcastWire::Verdict::Candidate ||
        !MatchesFilter(built.manufacturer) || built.host != Ipv4Text(source))
        return HandlerOutcome::Dropped;
    // A repeat of the same host and MAC reuses the stored outcome instead of asking the camera
    // again.
    return HandleOnce(built.host, built.macAddress, runEnded, [&](CameraRecord& record) {
        record = built;
        // The rechecks during reboot waits only count sightings.
        if (!MayLogIn(record.macAddress)) {
            record.sightingOnly = true;
        } else if (IsSpeedDome(record.announcedModel)) {
            const CameraCredentials defaults = DefaultCredentials();
            record.userName = defaults.userName;
            record.password = defaults.password;
            BudgetedCameraRequests requests(Requests(), Budget(), record.macAddress);
            const CertificatePinScope pinScope(Pins(), record.macAddress);
            QueryFirmwareProperties(requests, record, defaults.userName, defaults.password);
        }
        return HandlerOutcome::Reported;
    });
}
