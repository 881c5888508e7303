#pragma once

#include <cstdint>

#include "net/ResultCodes.h"

// Optional second interface of a CMyHTTP sink. HttpFetch and HttpPostForm look for it on the sink
// they are given; sinks without it behave as CMyHTTP alone describes.
class ITransferSinkHooks {
public:
    // Called with the status of the final answer, before Begin when it is accepted (200 or 206),
    // the offset the request asked for with a Range header (0: none) and the answer's
    // Content-Length (-1: none). A requested range answered with 200 means the server ignored it
    // and sends the whole body; answered with 416, the part held cannot be resumed.
    virtual void OnAnswer(long status, uint32_t requestedOffset, int64_t contentLength) = 0;
    // True when the sink refuses the body (after Begin or a Write, for example because it is
    // too long or cannot be stored); the call then ends with RefusalResult() and End is not
    // called.
    virtual bool RefusesBody() = 0;
    virtual int RefusalResult() const { return HTTP_FAILED; }

protected:
    ~ITransferSinkHooks() = default;
};
