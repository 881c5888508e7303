#include "net/HttpRequests.h"

#include <curl/curl.h>

#include <mutex>

namespace {
std::mutex caLock;
QString& CaBundle() {
    static QString path;
    return path;
}
}  // namespace

void HttpInitialize() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetFirmwareCaBundle(const QString& path) {
    std::lock_guard guard(caLock);
    CaBundle() = path;
}

QString FirmwareCaBundle() {
    std::lock_guard guard(caLock);
    return CaBundle();
}
