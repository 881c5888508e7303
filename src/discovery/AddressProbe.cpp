/*
 * Checks one given address for a camera of the maker's the same way the UPnP search checks the
 * devices it finds. It fetches the device description, builds a record from it, filters on the
 * manufacturer and then logs in. The fetch is passed in as a function; FetchDescription is the
 * plain HTTP version with the UPnP search's time-out.
 */
#include "discovery/AddressProbe.h"

#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraAddress.h"
#include "discovery/CameraRecord.h"
#include "discovery/SsdpWire.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"

int FetchDescription(const QString& url, QString& text) {
    return HttpGetText(QString(), QString(), url, text, CQVUPnPSearch::DESCRIPTION_TIMEOUT_MS);
}

AddressProbeOutcome ProbeCameraAddress(const DescriptionFetch& fetchDescription,
                                       const CameraAddress& address,
                                       const std::function<bool(const QString&)>& isMaker,
                                       const std::function<void(CameraRecord&)>& logIn,
                                       CameraRecord& record) {
    const QString url = QStringLiteral("%1://%2:%3%4")
                            .arg(address.https ? QStringLiteral("https") : QStringLiteral("http"),
                                 address.Host())
                            .arg(address.Port())
                            .arg(QLatin1String(DEVICE_DESCRIPTION_PATH));
    QString description;
    const int result = fetchDescription(url, description);
    // A web server without a description, or one that wants a login for it: an answer, but no
    // camera of the maker's. Other failures leave open what is there.
    if (result == HTTP_NOT_FOUND || result == HTTP_UNAUTHORIZED)
        return AddressProbeOutcome::NotACamera;
    // Any other failure, a time-out for instance, ends as NoAnswer before anything is parsed.
    if (result != HTTP_OK) return AddressProbeOutcome::NoAnswer;
    if (SsdpWire::BuildRecord(description, record) != SsdpWire::Verdict::Candidate ||
        !isMaker(record.manufacturer))
        return AddressProbeOutcome::NotACamera;

    // The address fields are written only after the description passes; the port of the other
    // scheme gets its default, e.g. an http address on 8080 keeps httpsPort 443.
    record.host = address.Host();
    record.useHttps = address.https;
    record.httpPort = address.https ? 80 : address.Port();
    record.httpsPort = address.https ? address.Port() : 443;
    // logIn runs last, on the filled record, so it reaches the camera at the address that
    // answered.
    logIn(record);
    return AddressProbeOutcome::Camera;
}
