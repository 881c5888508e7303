#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <mutex>

#include "firmware/FirmwareTransport.h"
#include "platform/Connectivity.h"

// The command line always tries the server unless told --offline: an administrator who asks for
// a check wants it tried (also on a network without a default route) and told when it fails.
class CliConnectivity : public IConnectivity {
public:
    explicit CliConnectivity(bool online) : online_(online) {}
    bool IsConnected() override { return online_; }
    bool Online() const { return online_; }

private:
    const bool online_;
};

// The firmware server, with what the command line reports kept: the outcome of the last
// catalogue fetch, and per series the attempts at images that failed in a row without bringing a
// byte (the download manager tries those again without end; a script must not wait for ever).
class ObservedFirmwareTransport : public IFirmwareTransport {
public:
    static constexpr int NOT_FETCHED = 1;

    explicit ObservedFirmwareTransport(IFirmwareTransport& inner) : inner_(inner) {}

    int FetchCatalogue(const QString& url, QString& text) override;
    int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                   int32_t jobBytes) override;

    // NOT_FETCHED until a fetch ends, then its result code.
    int CatalogueResult() const { return catalogueResult_; }
    int FruitlessAttempts(const QString& series) const;
    // The result code of the last failed attempt of the series.
    int LastFailure(const QString& series) const;

private:
    struct Attempts {
        int fruitless = 0;
        int lastFailure = 0;
    };

    IFirmwareTransport& inner_;
    std::atomic<int> catalogueResult_{NOT_FETCHED};
    mutable std::mutex lock_;
    std::map<QString, Attempts> attempts_;
};
