#pragma once

#include <cstdint>

// Optional second interface of a CMyHTTP sink. HttpFetch and HttpPostForm look for it on the sink
// they are given; sinks without it behave as CMyHTTP alone describes.
class ITransferSinkHooks {
public:
    // Called before Begin with the status of the accepted answer (200 or 206) and the offset the
    // request asked for with a Range header (0: none). A requested range answered with 200 means
    // the server ignored it and sends the whole body.
    virtual void OnAnswer(long status, uint32_t requestedOffset) = 0;
    // True when the sink refuses the body (after Begin or a Write, for example because it is
    // too long); the call then ends with HTTP_FAILED and End is not called.
    virtual bool RefusesBody() = 0;

protected:
    ~ITransferSinkHooks() = default;
};
