/*
 * Writes a download to its image file behind a 4-byte little-endian prefix that holds the
 * announced length, and resumes partial files. QueryResume reports how many body bytes a file
 * already holds. Begin appends to an existing file unless OnAnswer saw a 200 answer to a ranged
 * request, in which case it truncates and writes a new prefix. OnProgress turns chunk sizes, the
 * job's later bytes and the clock into a smoothed time estimate and a percentage for the item's
 * owner.
 */
#include "net/HttpDownload.h"

#include <QtEndian>
#include <numeric>

#include "firmware/DownloadItem.h"
#include "firmware/DownloadStates.h"
#include "net/DownloadProgressOwner.h"
#include "platform/Clock.h"

namespace {

constexpr int kPrefixBytes = 4;
constexpr uint32_t kReportIntervalMs = 1000;
constexpr size_t kSecondsLeftSamples = 3;

// A partly downloaded image file: its size and announced length. Any other file there (complete,
// over-long, shorter than its prefix) is deleted so that the image is fetched again whole.
bool ResumablePart(const QString& path, int64_t& fileSize, uint32_t& announced) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    fileSize = file.size();
    // Zeroed first so that a file shorter than the prefix reads as announcing 0.
    uchar prefix[kPrefixBytes] = {0, 0, 0, 0};
    file.read(reinterpret_cast<char*>(prefix), kPrefixBytes);
    file.close();
    announced = qFromLittleEndian<quint32>(prefix);
    // With 2000 announced, a 1004-byte file holds 1000 body bytes and is resumable; a 2004-byte
    // file is complete and is deleted.
    if (fileSize >= kPrefixBytes && fileSize - kPrefixBytes < int64_t{announced}) return true;
    QFile::remove(path);
    return false;
}

}  // namespace

CHTTPDownload::CHTTPDownload(IClock& clock) : clock_(clock) {}

CHTTPDownload::CHTTPDownload() : CHTTPDownload(SystemClock()) {}

CHTTPDownload::~CHTTPDownload() { file_.close(); }

bool CHTTPDownload::UseSystemProxy() { return true; }

void CHTTPDownload::OnAnswer(long status, uint32_t requestedOffset) {
    // A server that ignores the Range sends the whole body with 200: the file starts over.
    startOver_ = requestedOffset != 0 && status == 200;
}

bool CHTTPDownload::RefusesBody() { return false; }

void CHTTPDownload::Begin(const QString& target, uint32_t contentLength) {
    file_.close();
    file_.setFileName(target);
    // An existing file is appended to; its prefix from the first attempt stays.
    if (file_.exists() && !startOver_) {
        file_.open(QIODevice::WriteOnly | QIODevice::Append);
        return;
    }
    // If opening fails the file stays closed and Write drops every chunk.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    uchar prefix[kPrefixBytes];
    qToLittleEndian<quint32>(contentLength, prefix);
    file_.write(reinterpret_cast<const char*>(prefix), kPrefixBytes);
}

void CHTTPDownload::Write(const char* data, int32_t length) {
    if (file_.isOpen() && length > 0) file_.write(data, length);
}

void CHTTPDownload::End(QString&) { file_.close(); }

void CHTTPDownload::QueryResume(const QString& target, uint32_t& offset, uint32_t& total) {
    int64_t fileSize = 0;
    uint32_t announced = 0;
    const bool partial = ResumablePart(target, fileSize, announced);
    // Body bytes held, so the Range starts there: a 1004-byte file asks for bytes from 1000.
    offset = partial ? static_cast<uint32_t>(fileSize - kPrefixBytes) : 0;
    total = partial ? announced : 0;
}

void CHTTPDownload::QueryResumeRaw(const QString& target, uint32_t& size, uint32_t& total) {
    int64_t fileSize = 0;
    uint32_t announced = 0;
    const bool partial = ResumablePart(target, fileSize, announced);
    size = partial ? static_cast<uint32_t>(fileSize) : 0;
    // Raw figures count the prefix too: a 1004-byte file of 2000 announced gives 1004 and 2004.
    total = partial ? announced + kPrefixBytes : 0;
}

// Without an item nothing can cancel the download, and the next line treats it as running.
bool CHTTPDownload::IsCancelled() { return item && item->Cancel.load(); }

bool CHTTPDownload::IsRunning() { return !item || item->Space.load(); }

bool CHTTPDownload::OnStart() {
    bytesSinceReport_ = 0;
    lastReportTick_ = TickCount();
    return true;
}

void CHTTPDownload::OnProgress(int32_t chunkBytes, int32_t remainingBytes) {
    // The last chunk of the job's last image: the worker reports the outcome itself.
    if (remainingBytes == 0 && LaterBytes <= 0) return;
    // Bytes left in the whole job: 300,000 left of this image plus 2,000,000 of later ones gives
    // 2,300,000.
    const auto jobRemaining = static_cast<uint32_t>(int64_t{remainingBytes} + LaterBytes);
    bytesSinceReport_ += static_cast<uint32_t>(chunkBytes);

    const uint32_t now = TickCount();
    const uint32_t elapsed =
        now >= lastReportTick_ ? now - lastReportTick_ : now - lastReportTick_ - 1;
    // Reports at most once per interval of just over 1000 ms, and only when bytes arrived in it.
    if (elapsed <= kReportIntervalMs || bytesSinceReport_ == 0) return;

    // Remaining bytes over the recent rate: 5,000,000 left after 500,000 bytes in 2000 ms gives 20
    // seconds.
    const auto secondsLeft = static_cast<uint32_t>(static_cast<double>(jobRemaining) /
                                                   static_cast<double>(bytesSinceReport_) *
                                                   static_cast<double>(elapsed) / 1000.0);
    secondsLeftSamples_.push_back(secondsLeft);
    while (secondsLeftSamples_.size() > kSecondsLeftSamples) secondsLeftSamples_.pop_front();
    const uint64_t sum =
        std::accumulate(secondsLeftSamples_.begin(), secondsLeftSamples_.end(), uint64_t{0});
    const auto meanSecondsLeft = static_cast<uint32_t>(sum / secondsLeftSamples_.size());

    uint32_t percent = 0;
    if (JobBytes != 0) {
        // With a job of 10,000,000 bytes and 4,000,000 remaining, done is 6,000,000 and percent is
        // 60.
        const uint32_t done = static_cast<uint32_t>(JobBytes) - jobRemaining;
        percent = static_cast<uint32_t>(
            static_cast<float>(static_cast<double>(done) * 100.0 / static_cast<double>(JobBytes)));
    }

    if (item && item->Owner) {
        item->Owner->ReportProgress(name, item->Model, item->HWVer, item->FWVer, item->LocalPath,
                                    DL_PROGRESS, meanSecondsLeft, percent, !item->Cancel.load());
    }
    // The next interval starts here, so its rate counts only bytes received after this report.
    bytesSinceReport_ = 0;
    lastReportTick_ = now;
}

uint32_t CHTTPDownload::TickCount() const { return static_cast<uint32_t>(clock_.TickMs()); }
