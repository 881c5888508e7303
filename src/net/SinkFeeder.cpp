/*
 * Feeds a streamed HTTP answer into a CMyHTTP sink. OnHead accepts only 200 and 206 and begins the
 * sink with the announced length. OnBody gathers bytes into fixed-size chunks that DeliverChunk
 * writes one at a time, pausing after each. The sink's optional ITransferSinkHooks side sees every
 * status and may refuse the body after Begin or after any write; RefusalResult then gives the
 * outcome. FlushLastChunk delivers the final partial chunk unless the loop was left or the body
 * refused.
 */
#include "net/SinkFeeder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/MyHttp.h"
#include "net/ResultCodes.h"
#include "net/TransferSinkHooks.h"

SinkFeeder::SinkFeeder(CMyHTTP& sink, const QString& target, uint32_t requestedOffset)
    : sink_(sink),
      hooks_(dynamic_cast<ITransferSinkHooks*>(&sink)),
      target_(target),
      requestedOffset_(requestedOffset) {
    chunk_.reserve(kChunkBytes);
}

bool SinkFeeder::OnHead(const HttpResponseHead& head) {
    status_ = head.status;
    if (hooks_) hooks_->OnAnswer(status_, requestedOffset_, head.contentLength);
    // Any other status ends the exchange before Begin, so the sink never sees that body.
    if (status_ != 200 && status_ != 206) return false;
    // A missing Content-Length (-1) reaches the sink as 0.
    contentLength_ = head.contentLength < 0 ? 0 : static_cast<uint32_t>(head.contentLength);
    sink_.Begin(target_, contentLength_);
    begun_ = true;
    if (hooks_ && hooks_->RefusesBody()) {
        refused_ = true;
        return false;
    }
    chunk_.clear();
    sink_.OnStart();
    return true;
}

bool SinkFeeder::OnBody(const char* data, size_t length) {
    while (length > 0) {
        // A piece larger than the room left fills the chunk, which is delivered, and the rest
        // starts the next chunk.
        const size_t take = std::min(length, static_cast<size_t>(kChunkBytes - chunk_.size()));
        chunk_.append(data, static_cast<qsizetype>(take));
        data += take;
        length -= take;
        if (chunk_.size() == kChunkBytes && !DeliverChunk()) return false;
    }
    return true;
}

int SinkFeeder::RefusalResult() const { return hooks_ ? hooks_->RefusalResult() : HTTP_FAILED; }

void SinkFeeder::FlushLastChunk() {
    // The flags keep a cancelled, stopped or refused transfer from getting one more write.
    if (!chunk_.isEmpty() && !leftLoop_ && !refused_) DeliverChunk();
}

bool SinkFeeder::DeliverChunk() {
    // The chunk of a read that finds the transfer cancelled or stopped is dropped.
    if (sink_.IsCancelled() || !sink_.IsRunning()) {
        leftLoop_ = true;
        return false;
    }
    const auto length = static_cast<int32_t>(chunk_.size());
    sink_.Write(chunk_.constData(), length);
    if (hooks_ && hooks_->RefusesBody()) {
        refused_ = true;
        return false;
    }
    received_ += static_cast<uint32_t>(length);
    chunk_.clear();
    sink_.OnProgress(length, static_cast<int32_t>(contentLength_ - received_));
    // Each delivered chunk holds the reading thread for kPauseMs.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    return true;
}
