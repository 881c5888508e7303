#pragma once

#include <QString>
#include <cstdint>

#include "firmware/FirmwareTransport.h"

class IClock;

// The firmware server over the HTTP layer: text sink for the catalogue, resumable file sink for
// the images; both with the server's certificate verified.
class HttpFirmwareTransport : public IFirmwareTransport {
public:
    static constexpr int TIMEOUT_MS = 30000;
    // A catalogue of 200,000 series is about 29 MB; more than this is refused (HTTP_FAILED).
    static constexpr int64_t CATALOGUE_MAX_BYTES = 48 * 1024 * 1024;

    // The clock times the file sink's progress reports; `caBundle` is the PEM file the server is
    // verified against (empty: the system's trust store); tests shorten the time-out.
    HttpFirmwareTransport(IClock& clock, QString caBundle, int timeoutMs = TIMEOUT_MS);
    int FetchCatalogue(const QString& url, QString& text) override;
    int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                   int32_t jobBytes) override;

private:
    IClock& clock_;
    const QString caBundle_;
    const int timeoutMs_;
};
