#include "discovery/AddressProbe.h"

#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraAddress.h"
#include "discovery/CameraRecord.h"
#include "discovery/DefaultLogin.h"
#include "discovery/SsdpWire.h"
#include "net/CameraRequests.h"
#include "net/ResultCodes.h"

AddressProbeOutcome ProbeCameraAddress(CameraRequests& requests, const CameraAddress& address,
                                       const CameraCredentials& defaults,
                                       const std::function<bool(const QString&)>& isMaker,
                                       CameraRecord& record) {
    const QString url = QStringLiteral("%1://%2:%3%4")
                            .arg(address.https ? QStringLiteral("https") : QStringLiteral("http"),
                                 address.Host())
                            .arg(address.Port())
                            .arg(QLatin1String(DEVICE_DESCRIPTION_PATH));
    QString description;
    const int result = requests.Fetch(CQVUPnPSearch::DESCRIPTION_TIMEOUT_MS, QString(), QString(),
                                      url, description, true);
    // Any other failure came from something that answered: a status other than 200, a broken
    // answer or TLS where the device speaks none. That is no camera of the maker's as given.
    switch (result) {
        case HTTP_OK:
            break;
        case HTTP_TIMEOUT:
        case HTTP_CANNOT_CONNECT:
        case HTTP_NAME_NOT_RESOLVED:
        case HTTP_CANCELLED:
        case HTTP_STOPPED:
            return AddressProbeOutcome::NoAnswer;
        default:
            return AddressProbeOutcome::NotACamera;
    }
    if (SsdpWire::BuildRecord(description, record) != SsdpWire::Verdict::Candidate ||
        !isMaker(record.manufacturer))
        return AddressProbeOutcome::NotACamera;

    record.host = address.Host();
    record.useHttps = address.https;
    record.httpPort = address.https ? 80 : address.Port();
    record.httpsPort = address.https ? address.Port() : 443;
    LogInWithDefaults(requests, record, defaults);
    return AddressProbeOutcome::Camera;
}
