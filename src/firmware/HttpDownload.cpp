#include "firmware/HttpDownload.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "firmware/DownloadItem.h"
#include "firmware/DownloadStates.h"
#include "firmware/ImageFile.h"
#include "firmware/ImageMd5.h"
#include "net/DownloadProgressOwner.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

constexpr int kPrefixBytes = IMAGE_PREFIX_BYTES;
constexpr uint32_t kReportIntervalMs = 1000;
constexpr size_t kSecondsLeftSamples = 3;

// A partly downloaded image file: its size and announced length. Any other file there (complete,
// over-long, shorter than its prefix) is deleted so that the image is fetched again whole.
bool ResumablePart(const QString& path, int64_t& fileSize, uint32_t& announced) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    fileSize = file.size();
    const auto prefix = ReadLengthPrefix(file);
    file.close();
    announced = prefix.value_or(0);
    if (prefix && fileSize - kPrefixBytes < int64_t{announced}) return true;
    QFile::remove(path);
    return false;
}

}  // namespace

CHTTPDownload::CHTTPDownload(IClock& clock) : clock_(clock) {}

CHTTPDownload::CHTTPDownload() : CHTTPDownload(SystemClock()) {}

CHTTPDownload::~CHTTPDownload() { file_.close(); }

bool CHTTPDownload::UseSystemProxy() { return true; }

void CHTTPDownload::OnAnswer(long status, uint32_t requestedOffset, int64_t contentLength) {
    // A server that ignores the Range sends the whole body with 200: the file starts over.
    startOver_ = requestedOffset != 0 && status == 200;
    answeredLength_ = contentLength;
    requestedOffset_ = startOver_ ? 0 : requestedOffset;
    if (requestedOffset != 0 && status == 416 && !resumeTarget_.isEmpty()) {
        Trace("RUVOzeverIriv - Download firmware %s cannot be resumed; starting over.\n",
              resumeTarget_.toUtf8().constData());
        QFile::remove(resumeTarget_);
    }
}

bool CHTTPDownload::RefusesBody() { return refusal_ != 0; }

int CHTTPDownload::RefusalResult() const { return refusal_ != 0 ? refusal_ : HTTP_FAILED; }

void CHTTPDownload::Refuse(int result, const char* what, bool deleteFile) {
    Trace("RUVOzeverIriv - Download firmware %s %s: %s.\n", file_.fileName().toUtf8().constData(),
          what, file_.errorString().toUtf8().constData());
    refusal_ = result;
    file_.close();
    if (deleteFile) QFile::remove(file_.fileName());
}

bool CHTTPDownload::OpenForResume() {
    // The part already on disk is hashed once, here; the rest is hashed as it arrives.
    if (!file_.open(QIODevice::ReadOnly)) return false;
    const auto announced = ReadLengthPrefix(file_);
    if (!announced || !AddImageBytes(file_, hash_)) return false;
    bodyBytes_ = file_.size() - kPrefixBytes;
    limit_ = *announced;
    file_.close();
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

int64_t CHTTPDownload::CatalogueBound() const {
    if (!item || item->Size <= 0) return -1;
    return int64_t{item->Size} + kPrefixBytes + kSizeSlackBytes;
}

bool CHTTPDownload::OpenFresh(uint32_t contentLength) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    lengthKnown_ = answeredLength_ >= 0;
    const int64_t bound = CatalogueBound();
    limit_ = lengthKnown_ ? int64_t{contentLength} : bound >= 0 ? bound : kUnsizedLimitBytes;
    bodyBytes_ = 0;
    return WriteLengthPrefix(file_, lengthKnown_ ? contentLength : 0);
}

void CHTTPDownload::Begin(const QString& target, uint32_t contentLength) {
    file_.close();
    file_.setFileName(target);
    hash_.reset();
    receivedMd5_.clear();
    refusal_ = 0;
    lengthKnown_ = true;
    const bool resume = file_.exists() && !startOver_;
    const int64_t bound = CatalogueBound();
    // Refused before a byte is written; a part on disk that this answer would continue is no
    // part worth resuming either.
    if (answeredLength_ > int64_t{std::numeric_limits<uint32_t>::max()} ||
        (bound >= 0 && answeredLength_ >= 0 &&
         int64_t{resume ? requestedOffset_ : 0} + answeredLength_ > bound)) {
        Trace("RUVOzeverIriv - Download firmware %s announces %lld bytes, more than its catalogue "
              "size %d.\n",
              target.toUtf8().constData(), static_cast<long long>(answeredLength_),
              item ? item->Size : 0);
        refusal_ = HTTP_FAILED;
        if (resume) QFile::remove(target);
        return;
    }
    if (!(resume ? OpenForResume() : OpenFresh(contentLength)))
        Refuse(file_.error() == QFileDevice::ResourceError ? HTTP_STOPPED : HTTP_WRITE_FAILED,
               "cannot be written");
    else if (bound >= 0)
        limit_ = std::min(limit_, bound);
}

void CHTTPDownload::Write(const char* data, int32_t length) {
    if (refusal_ != 0 || !file_.isOpen() || length <= 0) return;
    if (bodyBytes_ + length > limit_) {
        Refuse(HTTP_FAILED, "runs past its announced length", true);
        return;
    }
    // A short write is retried once more, so that the cause of the failure is known.
    qint64 written = 0;
    for (qint64 n = 0; written < length; written += n)
        if ((n = file_.write(data + written, length - written)) <= 0) break;
    if (written != length) {
        // Qt reports a full disk (ENOSPC) as a resource error.
        Refuse(file_.error() == QFileDevice::ResourceError ? HTTP_STOPPED : HTTP_WRITE_FAILED,
               "cannot be written");
        return;
    }
    hash_.addData(QByteArrayView(data, length));
    bodyBytes_ += length;
}

void CHTTPDownload::End(QString&) {
    if (!file_.isOpen()) return;
    if (!lengthKnown_) {
        // Announced by nobody: the prefix states what arrived, so the file reads as complete.
        if (!WriteLengthPrefix(file_, static_cast<uint32_t>(bodyBytes_))) {
            Refuse(HTTP_WRITE_FAILED, "cannot be written");
            return;
        }
        limit_ = bodyBytes_;
    }
    file_.close();
    if (bodyBytes_ == limit_) receivedMd5_ = Md5Text(hash_);
}

void CHTTPDownload::QueryResume(const QString& target, uint32_t& offset, uint32_t& total) {
    resumeTarget_ = target;
    int64_t fileSize = 0;
    uint32_t announced = 0;
    const bool partial = ResumablePart(target, fileSize, announced);
    offset = partial ? static_cast<uint32_t>(fileSize - kPrefixBytes) : 0;
    total = partial ? announced : 0;
}

void CHTTPDownload::QueryResumeRaw(const QString& target, uint32_t& size, uint32_t& total) {
    int64_t fileSize = 0;
    uint32_t announced = 0;
    const bool partial = ResumablePart(target, fileSize, announced);
    size = partial ? static_cast<uint32_t>(fileSize) : 0;
    total = partial ? announced + kPrefixBytes : 0;
}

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
    // Without a Content-Length the remaining count is negative: the catalogue size tells what is
    // left, and an image still arriving is never done.
    const int64_t imageRemaining =
        remainingBytes >= 0 ? int64_t{remainingBytes}
                            : std::max<int64_t>((item ? int64_t{item->Size} : 0) - bodyBytes_, 1);
    const auto jobRemaining = static_cast<uint32_t>(std::clamp<int64_t>(
        imageRemaining + LaterBytes, 0, std::numeric_limits<uint32_t>::max()));
    bytesSinceReport_ += static_cast<uint32_t>(chunkBytes);

    const uint32_t now = TickCount();
    const uint32_t elapsed =
        now >= lastReportTick_ ? now - lastReportTick_ : now - lastReportTick_ - 1;
    if (elapsed <= kReportIntervalMs || bytesSinceReport_ == 0) return;

    const auto secondsLeft = static_cast<uint32_t>(static_cast<double>(jobRemaining) /
                                                   static_cast<double>(bytesSinceReport_) *
                                                   static_cast<double>(elapsed) / 1000.0);
    secondsLeftSamples_.push_back(secondsLeft);
    while (secondsLeftSamples_.size() > kSecondsLeftSamples) secondsLeftSamples_.pop_front();
    const uint64_t sum =
        std::accumulate(secondsLeftSamples_.begin(), secondsLeftSamples_.end(), uint64_t{0});
    const auto meanSecondsLeft = static_cast<uint32_t>(sum / secondsLeftSamples_.size());

    uint32_t percent = 0;
    if (JobBytes > 0) {
        // Catalogue sizes are untrusted: more remaining than the job's size is 0 % done.
        const uint32_t done = static_cast<uint32_t>(JobBytes) - std::min(jobRemaining,
                                                                         static_cast<uint32_t>(JobBytes));
        percent = std::min<uint32_t>(
            100, static_cast<uint32_t>(static_cast<float>(static_cast<double>(done) * 100.0 /
                                                          static_cast<double>(JobBytes))));
        // Single precision rounds 99.99... up: 100 % is for the last byte only.
        if (jobRemaining > 0) percent = std::min<uint32_t>(percent, 99);
    }

    if (item && item->Owner) {
        item->Owner->ReportProgress(name, item->Model, item->HWVer, item->FWVer, item->LocalPath,
                                    DL_PROGRESS, meanSecondsLeft, percent, !item->Cancel.load());
    }
    bytesSinceReport_ = 0;
    lastReportTick_ = now;
}

uint32_t CHTTPDownload::TickCount() const { return static_cast<uint32_t>(clock_.TickMs()); }
