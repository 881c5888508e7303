/*
 * Connects SSDP to the multicast worker. Requests come from SsdpWire, CheckReply keeps each
 * answer's LOCATION, and HandleReply runs HandleLocation on the handler pool. A location is
 * followed only when it points at the device that sent it. The description fetched there builds
 * the record, which must pass the maker filter and match the source host. Only then are the
 * default credentials tried, within the login budget and under the camera's certificate pins.
 */
#include "discovery/CQVUPnPSearch.h"

#include <QUrl>
#include <cstring>

#include "discovery/BudgetedCameraRequests.h"
#include "discovery/CameraRecord.h"
#include "discovery/DefaultLogin.h"
#include "discovery/SsdpWire.h"
#include "net/CertificatePinning.h"
#include "net/HttpRequests.h"

CQVUPnPSearch::CQVUPnPSearch(IClock& clock)
    : CMulticastSearch(QStringLiteral("UPnP"), clock),
      groupAddress_(SsdpWire::GROUP_ADDRESS),
      remotePort_(SsdpWire::REMOTE_PORT) {}

CQVUPnPSearch::~CQVUPnPSearch() { ShutDown(); }

QString CQVUPnPSearch::GroupAddress() const { return QString::fromLatin1(groupAddress_); }

int CQVUPnPSearch::BuildRequest(const LocalAdapter&, int index, char* buffer, int capacity) {
    return SsdpWire::BuildRequest(index, buffer, capacity);
}

bool CQVUPnPSearch::CheckReply(const char* data, int length, ReplyBuffer& reply) {
    return SsdpWire::ExtractLocation(data, length, reply);
}

void CQVUPnPSearch::HandleReply(const ReplyBuffer& reply) {
    const QString location =
        QString::fromUtf8(reply.bytes.data(), strnlen(reply.bytes.data(), reply.bytes.size()));
    const uint32_t source = reply.source;
    StartHandler(source, [this, location, source](bool runEnded) {
        return HandleLocation(location, source, runEnded);
    });
}

namespace {

// A description on the answering device itself, without credentials in the URL: anything else
// would send requests (and later passwords and firmware) to a host that did not answer.
bool PointsAtSource(const QString& location, const QString& sourceText) {
    const QUrl url(location, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") ||
                             url.scheme() == QLatin1String("https")) &&
           url.userInfo().isEmpty() && url.host() == sourceText;
}

}  // namespace

HandlerOutcome CQVUPnPSearch::HandleLocation(const QString& location, uint32_t source,
                                             bool runEnded) {
    // Never the unspecified address; loopback cannot answer on the adapters searched.
    if (source == 0) return HandlerOutcome::Dropped;
    const QString sourceText = Ipv4Text(source);
    if (!PointsAtSource(location, sourceText)) return HandlerOutcome::Dropped;
    // Answers are keyed by source and location. A failed fetch is stored as no record, so the same
    // location from the same host is later dropped without fetching again.
    return HandleOnce(sourceText, location, runEnded, [&](CameraRecord& record) {
        return ReadCamera(location, sourceText, record);
    });
}

HandlerOutcome CQVUPnPSearch::ReadCamera(const QString& location, const QString& sourceText,
                                         CameraRecord& record) {
    QString description;
    // The description is fetched without credentials, and any non-zero result counts as
    // FetchFailed.
    if (HttpGetText(QString(), QString(), location, description, DESCRIPTION_TIMEOUT_MS) != 0)
        return HandlerOutcome::FetchFailed;
    if (SsdpWire::BuildRecord(description, record) != SsdpWire::Verdict::Candidate ||
        !MatchesFilter(record.manufacturer) || record.host != sourceText)
        return HandlerOutcome::Dropped;

    // The rechecks during reboot waits only count sightings.
    if (!MayLogIn(record.macAddress)) {
        record.sightingOnly = true;
        return HandlerOutcome::Reported;
    }
    // LogInWithDefaults fills the record, and the outcome is Reported whatever it finds.
    const CameraCredentials defaults = DefaultCredentials();
    BudgetedCameraRequests requests(Requests(), Budget(), record.macAddress);
    const CertificatePinScope pinScope(Pins(), record.macAddress);
    LogInWithDefaults(requests, record, defaults);
    return HandlerOutcome::Reported;
}
