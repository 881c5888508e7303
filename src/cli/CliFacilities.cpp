/*
 * Wraps the firmware transport to keep what the command line reports: the result of the last
 * catalogue fetch and, per series, how many image fetches in a row failed without adding a byte,
 * and with which code.
 */
#include "cli/CliFacilities.h"

#include <QFileInfo>

#include "firmware/DownloadItem.h"
#include "net/ResultCodes.h"

namespace {

// Results after which the download manager tries the same image again.
bool RetriedFailure(int result) {
    // Success and the listed failures do not count as fruitless attempts; any other code does.
    switch (result) {
        case HTTP_OK:
        case HTTP_NAME_NOT_RESOLVED:
        case HTTP_CANNOT_CONNECT:
        case HTTP_TIMEOUT:
        case HTTP_STOPPED:
        case HTTP_WRITE_FAILED:
        case HTTP_CANCELLED:
            return false;
        default:
            return true;
    }
}

}  // namespace

int ObservedFirmwareTransport::FetchCatalogue(const QString& url, QString& text) {
    const int result = inner_.FetchCatalogue(url, text);
    catalogueResult_ = result;
    return result;
}

int ObservedFirmwareTransport::FetchImage(DownloadItem& item, const QString& series,
                                          int32_t laterBytes, int32_t jobBytes) {
    // The file size is taken before and after the fetch: growth counts as progress even when the
    // fetch failed, and progress resets the count.
    const qint64 before = QFileInfo(item.LocalPath).size();
    const int result = inner_.FetchImage(item, series, laterBytes, jobBytes);
    const bool progressed = QFileInfo(item.LocalPath).size() > before;
    // The lock is taken only after the fetch returns, so a long download does not hold it.
    std::lock_guard guard(lock_);
    Attempts& attempts = attempts_[series];
    if (result == HTTP_OK || progressed) {
        attempts.fruitless = 0;
    } else if (RetriedFailure(result)) {
        ++attempts.fruitless;
        attempts.lastFailure = result;
    }
    return result;
}

int ObservedFirmwareTransport::FruitlessAttempts(const QString& series) const {
    std::lock_guard guard(lock_);
    const auto it = attempts_.find(series);
    return it == attempts_.end() ? 0 : it->second.fruitless;
}

int ObservedFirmwareTransport::LastFailure(const QString& series) const {
    std::lock_guard guard(lock_);
    const auto it = attempts_.find(series);
    return it == attempts_.end() ? 0 : it->second.lastFailure;
}
