/*
 * Serves firmware images and an XML catalogue of them from the test HTTPS server. Add stores an
 * image under the lock and serves it at /fw/<name> with no fault. PublishCatalogue rebuilds the
 * catalogue from every image added so far, so an image added after the last publish is served but
 * not yet listed. SetFault looks an image up by name and replaces its route with one built by
 * RouteFor, which maps each Fault to a status, a delivery mode or a range mode on the route.
 */
#include "FirmwareServer.h"

#include "FirmwareFakes.h"
#include "net/HttpRequests.h"
#include "support/TestCertificates.h"

FirmwareServer::FirmwareServer() : http_(TestCertificates::Shared().Trusted()) {
    HttpInitialize();
    ClearProxyEnvironment();
    // Publishing at once means the catalogue path answers, with an empty list, even before any
    // image is added.
    PublishCatalogue();
}

QString FirmwareServer::BaseUrl() const { return http_.Url(QStringLiteral("/fw")); }

QString FirmwareServer::ImageUrl(const QString& fileName) const {
    return BaseUrl() + QLatin1Char('/') + fileName;
}

std::string FirmwareServer::PathOf(const QString& fileName) {
    return "/fw/" + fileName.toStdString();
}

void FirmwareServer::Add(const Image& image) {
    {
        std::lock_guard guard(lock_);
        images_.push_back(image);
    }
    http_.Serve(PathOf(image.fileName), RouteFor(image, Fault::None, 0));
}

void FirmwareServer::PublishCatalogue() {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n");
    {
        std::lock_guard guard(lock_);
        // Entries follow the order in which the images were added, each on its own CRLF-terminated
        // line.
        for (const Image& image : images_) text += CatalogueEntry(image) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("</Firmwares>");
    Route route;
    route.body = text.toUtf8();
    route.contentType = "text/xml";
    http_.Serve("/fw/Firmware_V2.xml", route);
}

void FirmwareServer::SetFault(const QString& fileName, Fault fault, size_t cutAfter) {
    Image image;
    {
        std::lock_guard guard(lock_);
        // If several images share the name, the last one wins; if none matches, the route serves
        // an empty body with the fault.
        for (const Image& candidate : images_)
            if (candidate.fileName == fileName) image = candidate;
    }
    http_.Serve(PathOf(fileName), RouteFor(image, fault, cutAfter));
}

Route FirmwareServer::RouteFor(const Image& image, Fault fault, size_t cutAfter) const {
    Route route;
    route.body = image.body;
    // cutAfter is copied for every fault, not only Stall and Drop; Add passes zero.
    route.cutAfter = cutAfter;
    switch (fault) {
        case Fault::None:
            break;
        case Fault::NotFound:
            route.status = 404;
            break;
        case Fault::Stall:
            route.delivery = Route::Delivery::StallMidBody;
            break;
        case Fault::Drop:
            route.delivery = Route::Delivery::CloseMidBody;
            break;
        case Fault::IgnoreRange:
            route.range = Route::Range::Ignore;
            break;
    }
    return route;
}

std::vector<RecordedRequest> FirmwareServer::RequestsFor(const QString& fileName) const {
    return http_.RequestsTo(PathOf(fileName));
}

QString CatalogueEntry(const FirmwareServer::Image& image) {
    // ProductName appears only when it is set. MD5 is Md5Hex of the body and Size is the body's
    // byte count, so each entry describes exactly the bytes that are served under its name.
    QString entry = QStringLiteral("<Firmware Series=\"%1\" ").arg(image.series);
    if (!image.productName.isEmpty())
        entry += QStringLiteral("ProductName=\"%1\" ").arg(image.productName);
    return entry + QStringLiteral(
                       "Model=\"%1\" HWVer=\"%2\" FWVer=\"%3\" Filename=\"%4\" MD5=\"%5\" "
                       "Size=\"%6\"/>")
                       .arg(image.model, image.hwVer, image.version, image.fileName,
                            Md5Hex(image.body), QString::number(image.body.size()));
}
