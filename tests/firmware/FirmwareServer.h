#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <vector>

#include "support/TestHttpServer.h"

// The maker's firmware server for tests: HTTPS with a certificate of the test CA (which it makes
// the verified requests trust), a catalogue "/fw/Firmware_V2.xml" built from the images it
// serves, and per-image faults.
class FirmwareServer {
public:
    enum class Fault { None, NotFound, Stall, Drop, IgnoreRange };

    struct Image {
        QString series;
        QString model;
        QString hwVer;
        QString version;
        QString fileName;
        QByteArray body;
        QString productName;  // empty: the catalogue leaves it out
    };

    FirmwareServer();
    // "https://127.0.0.1:port/fw": the server URL setting.
    QString BaseUrl() const;
    QString ImageUrl(const QString& fileName) const;

    // Serves the image and names it in the catalogue (published by PublishCatalogue).
    void Add(const Image& image);
    void PublishCatalogue();
    // Stall and Drop cut the body after `cutAfter` bytes of each answer.
    void SetFault(const QString& fileName, Fault fault, size_t cutAfter = 0);
    std::vector<RecordedRequest> RequestsFor(const QString& fileName) const;
    TestHttpServer& Http() { return http_; }

private:
    Route RouteFor(const Image& image, Fault fault, size_t cutAfter) const;
    static std::string PathOf(const QString& fileName);

    TestHttpServer http_;
    mutable std::mutex lock_;
    std::vector<Image> images_;
};

// The catalogue entry line of one image, as the maker's server writes it.
QString CatalogueEntry(const FirmwareServer::Image& image);
