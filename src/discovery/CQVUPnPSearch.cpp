#include "discovery/CQVUPnPSearch.h"

#include <cstring>

#include "app/CameraCredentialStore.h"
#include "camera/CameraProbes.h"
#include "discovery/CameraRecord.h"
#include "discovery/DiscoveryNames.h"
#include "discovery/SsdpWire.h"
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
    StartHandler([this, location] { return HandleLocation(location); });
}

HandlerOutcome CQVUPnPSearch::HandleLocation(const QString& location) {
    std::lock_guard guard(lock_);
    if (ShuttingDown()) return HandlerOutcome::Dropped;
    QString description;
    if (HttpGetText(QString(), QString(), location, description, DESCRIPTION_TIMEOUT_MS) != 0)
        return HandlerOutcome::FetchFailed;
    CameraRecord record;
    if (SsdpWire::BuildRecord(description, record) != SsdpWire::Verdict::Candidate ||
        !MatchesFilter(record.manufacturer))
        return HandlerOutcome::Dropped;

    const CameraCredentials defaults = DefaultCameraCredentials();
    record.userName = defaults.userName;
    if (record.announcedModel.contains(QString::fromLatin1(SPEED_DOME_MODEL),
                                       Qt::CaseInsensitive)) {
        record.password = defaults.password;
        QueryFirmwareProperties(record, defaults.userName, defaults.password);
    } else {
        CheckLogin(record, defaults.userName, defaults.password);
        QString productName;
        QueryProductName(record, productName);
        if (record.announcedModel == QString::fromLatin1(FAMILY_74XR) ||
            record.announcedModel == QString::fromLatin1(FAMILY_36XK)) {
            record.model = productName;
        } else if (!productName.isEmpty()) {
            record.model = productName;
            record.announcedModel = productName;
        }
    }
    NotifyListeners(record);
    return HandlerOutcome::Reported;
}
