#pragma once

#include <QString>
#include <cstdint>

struct DownloadItem;

// How the firmware side reaches the maker's server. The production transport uses the HTTP
// layer; tests put in outcomes that a real server cannot easily produce (an unresolved name).
class IFirmwareTransport {
public:
    virtual ~IFirmwareTransport() = default;
    // The catalogue as text: direct connection, verified certificate, 30 s. Returns a result code
    // (ResultCodes.h); `text` is set only on success.
    virtual int FetchCatalogue(const QString& url, QString& text) = 0;
    // One resumable attempt at an image into item.LocalPath, reporting progress to item.Owner.
    virtual int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                           int32_t jobBytes) = 0;
};
