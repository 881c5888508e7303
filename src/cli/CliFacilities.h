#pragma once

#include <QString>
#include <atomic>

#include "firmware/FirmwareTransport.h"
#include "platform/Connectivity.h"

// The command line always tries the server unless told --offline: an administrator who asks for
// a check wants it tried (also on a network without a default route) and told when it fails.
class CliConnectivity : public IConnectivity {
public:
    explicit CliConnectivity(bool online) : online_(online) {}
    bool IsConnected() override { return online_; }

private:
    const bool online_;
};

// The firmware server, with the outcome of the last catalogue fetch kept for the report.
class ObservedFirmwareTransport : public IFirmwareTransport {
public:
    explicit ObservedFirmwareTransport(IFirmwareTransport& inner) : inner_(inner) {}

    int FetchCatalogue(const QString& url, QString& text) override {
        const int result = inner_.FetchCatalogue(url, text);
        catalogueResult_ = result;
        return result;
    }
    int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                   int32_t jobBytes) override {
        return inner_.FetchImage(item, series, laterBytes, jobBytes);
    }

    static constexpr int NOT_FETCHED = 1;
    // NOT_FETCHED until a fetch ends, then its result code.
    int CatalogueResult() const { return catalogueResult_; }

private:
    IFirmwareTransport& inner_;
    std::atomic<int> catalogueResult_{NOT_FETCHED};
};
