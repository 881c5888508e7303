#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The libcurl core shared by every HTTP exchange of the program: the request operations
// (HttpRequests.h) and the camera uploads build on it.
//
// One call = one easy handle = one connection, closed again before the call returns. Every call
// holds a slot of the process-wide per-host connection limit (ConnectionLimiter::Global(), 5 per
// host:port) for the whole exchange. Fixed safety rules, not options:
// - only http and https, also after redirects (a verified https request is only redirected to
//   https, so it stays verified); at most 10 redirects; a server that is not on this machine
//   cannot lead the request to an address of this machine, loopback or any of its interfaces
//   (the call fails with HTTP_FAILED);
// - a request with `stayOnFirstAddress` (every camera request) connects only to the address of
//   its first connection: a redirect to another address fails the call with HTTP_FAILED before
//   any socket to that address exists, so neither credentials nor a body can reach it; a
//   redirect to another path or port of the same address (http to https included) is followed;
// - credentials answer Basic and Digest challenges only; they are never put in the URL, never
//   re-sent to another host after a redirect, and never logged (no verbose output at all);
// - a streamed body with credentials goes out once: a GET of the same URL without credentials
//   first learns the challenge, and the body then carries the answer to it (Digest when
//   offered, else Basic; Basic only to a server that asked for it). A Digest variant not spoken
//   here (an algorithm other than MD5, no qop "auth") is left to libcurl, which fetches the
//   nonce with an empty-bodied round first. A server that challenges the POST but not the GET
//   gets the body again after its 401;
// - no signals (safe on worker threads); HTTP/1.1; no compression is asked for;
// - no "Expect: 100-continue"; curl's default form Content-Type is never added (a POST carries
//   only the Content-Type given in `headers`, or none).
//
// Time-outs work like WinINet's: `timeoutMs` bounds the connection set-up (name lookup, TCP,
// TLS) and every pause in sending or receiving; a long transfer that keeps moving is never cut.

// Streams a request body of known length (sent with that Content-Length).
class IHttpBodySource {
public:
    // Copies the next at most `max` body bytes into `buffer`: the count, 0 at the end, -1 when the
    // source cannot be read (the call then fails with HTTP_FAILED).
    virtual int64_t Read(char* buffer, size_t max) = 0;
    // Starts the body again from its first byte; the request goes out again after a redirect or
    // a challenge the first request did not expect. False when the source cannot (the call then
    // fails).
    virtual bool Rewind() = 0;

protected:
    ~IHttpBodySource() = default;
};

enum class HttpVerb { Get, Post };

struct HttpTransportRequest {
    QString url;  // absolute "http://" or "https://" URL
    HttpVerb verb = HttpVerb::Get;
    QList<QByteArray> headers;  // extra header lines "Name: value", without CR LF
    QString userName;           // both empty: no credentials
    QString password;
    int timeoutMs = 30000;  // connect time-out and inactivity limit; 0 or less: curl's defaults
    // true: `timeoutMs` also bounds the whole exchange (HTTP_TIMEOUT past it), so that a peer
    // that trickles its answer cannot hold the caller. For small answers only, never transfers.
    bool limitWholeExchange = false;
    // true: the peer's certificate chain and name are verified (against `caBundle` when set,
    // else the system's trust store). false: the camera tolerance - unknown CA, expired
    // certificate and wrong name are accepted.
    bool verifyCertificate = false;
    QString caBundle;  // a PEM file
    bool useSystemProxy = false;  // false: direct, no proxy; true: the environment's proxy
    // false only for the firmware server, which may hand a download on to another address.
    bool stayOnFirstAddress = true;
    // POST body: `body`, or, when `bodySource` is set, `bodyLength` bytes read from it.
    QByteArray body;
    IHttpBodySource* bodySource = nullptr;
    int64_t bodyLength = 0;
};

// Status line and length of the final answer (after any challenge or redirect).
struct HttpResponseHead {
    long status = 0;
    int64_t contentLength = -1;  // -1: the answer has no Content-Length
    QList<QByteArray> challenges;  // the values of its WWW-Authenticate headers
};

// Receives the final answer as it arrives. Bodies of intermediate answers (401 challenges that
// are answered, followed redirects) never reach it.
class IHttpResponseReceiver {
public:
    // Once, before any body byte (also when the body is empty). False ends the exchange here.
    virtual bool OnHead(const HttpResponseHead& head) = 0;
    // Body bytes in arrival order, in pieces of any size. False ends the exchange here.
    virtual bool OnBody(const char* data, size_t length) = 0;

protected:
    ~IHttpResponseReceiver() = default;
};

// While alive, every exchange on this thread ends with HTTP_STOPPED within about 100 ms of `stop`
// turning true, so that whoever stops a worker need not wait out its time-outs.
class RequestStopScope {
public:
    explicit RequestStopScope(const std::atomic<bool>& stop);
    ~RequestStopScope();
    RequestStopScope(const RequestStopScope&) = delete;
    RequestStopScope& operator=(const RequestStopScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Runs one exchange on the calling thread. Returns HTTP_OK when an answer arrived, whatever its
// status, and was read to its end or to the point where the receiver ended it; otherwise the
// transport failure: HTTP_TIMEOUT (connect time-out or inactivity), HTTP_NAME_NOT_RESOLVED,
// HTTP_CANNOT_CONNECT, or HTTP_FAILED (TLS failure, refused redirect, broken body, bad URL, ...).
// Judging the status is up to the caller (see ResultCodeForStatus).
int HttpTransfer(const HttpTransportRequest& request, IHttpResponseReceiver& receiver);

// The answer of HttpExchange.
struct HttpResponse {
    long status = 0;
    int64_t contentLength = -1;
    QList<QByteArray> challenges;
    QByteArray body;  // at most the `maxBodyBytes` first bytes of the body
};

// HttpTransfer that keeps the status and the first `maxBodyBytes` of the body and stops reading
// there ("one read of the answer": the default is the 102,400-byte read buffer).
int HttpExchange(const HttpTransportRequest& request, HttpResponse& response,
                 size_t maxBodyBytes = 102400);

// The result code of a status the caller does not accept: 404 -> HTTP_NOT_FOUND,
// 401 -> HTTP_UNAUTHORIZED, anything else -> HTTP_FAILED.
int ResultCodeForStatus(long status);

// Body bytes as text: UTF-8 up to the first zero byte (invalid sequences become U+FFFD).
QString DecodeBodyText(const char* data, size_t length);
inline QString DecodeBodyText(const QByteArray& bytes) {
    return DecodeBodyText(bytes.constData(), static_cast<size_t>(bytes.size()));
}
