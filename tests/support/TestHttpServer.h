#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestCertificates.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// One request as the server received it.
struct RecordedRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (case-insensitive); empty when absent.
    std::string Header(const std::string& name) const;
    int HeaderCount(const std::string& name) const;
};

// How a route answers. Every field has a plain default: 200 with the body, Content-Length,
// Range honoured, no authentication.
struct Route {
    enum class Range { Honour, Ignore };
    enum class Auth { None, Basic, Digest };
    enum class Delivery {
        Normal,        // Content-Length and the whole body
        Chunked,       // no Content-Length (chunked transfer coding)
        CloseMidBody,  // announces the whole length, closes after `cutAfter` bytes
        StallMidBody,  // announces the whole length, sends `cutAfter` bytes, then nothing
    };

    int status = 200;
    QByteArray body;
    QString file;  // when set, the body is streamed from this file (large bodies)
    std::string contentType = "application/octet-stream";
    // "Range: bytes=N-" answered with 206 and Content-Range, or 416 when N is past the end
    Range range = Range::Honour;
    Auth auth = Auth::None;       // 401 with a challenge until the credentials match
    std::string user;
    std::string password;
    Delivery delivery = Delivery::Normal;
    size_t cutAfter = 0;
    int delayMs = 0;  // wait before answering (no byte is sent meanwhile): stalls for time-outs
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
};

// HTTP or HTTPS test server on 127.0.0.1 with an ephemeral port (cpp-httplib), running on its
// own threads from construction to destruction. Paths are routed for GET and POST alike, also
// routes added while it runs; unknown paths answer 404. Every request is recorded with its raw
// body; a multipart/form-data body also arrives split into `httplib::Request::files`.
// Stalls and delays end early when the server is destroyed, so destruction never hangs.
class TestHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestHttpServer();                              // plain HTTP
    explicit TestHttpServer(const TlsFiles& tls);  // HTTPS with that certificate
    // Plain HTTP on another address of this machine (a namespace's own address).
    explicit TestHttpServer(const std::string& bindAddress);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:port/path" (https for a TLS server); the host may be replaced.
    QString Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    void Serve(const std::string& path, Route route);
    void Serve(const std::string& path, const QByteArray& body);
    void ServeStatus(const std::string& path, int status, const QByteArray& body = {});
    void Redirect(const std::string& path, const std::string& location, int status = 302);
    // Any behaviour a route cannot express; the handler runs on a server thread.
    void Handle(const std::string& path, Handler handler);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    void ClearRequests();
    // The largest number of requests that were inside their handlers at the same time.
    int PeakConcurrent() const { return peakConcurrent_.load(); }

    // Waits up to `ms`, less when the server is being destroyed. For custom handlers too.
    void WaitUnlessStopping(int ms);

private:
    void Start();
    void Dispatch(const httplib::Request& request, httplib::Response& response);
    void Answer(const Route& route, const httplib::Request& request, httplib::Response& response);
    void SetBody(const Route& route, size_t offset, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    const bool tls_;
    const std::string bindAddress_ = "127.0.0.1";
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex lock_;
    std::map<std::string, Handler> handlers_;
    std::vector<RecordedRequest> requests_;
    std::condition_variable stopCondition_;
    bool stopping_ = false;
    std::atomic<int> concurrent_{0};
    std::atomic<int> peakConcurrent_{0};
};

// A port on 127.0.0.1 that nothing listens on (bound once by the system, then released).
int UnusedLocalPort();

// Removes the proxy variables from the environment of the test process, so that requests that
// use the system proxy setting reach 127.0.0.1 directly.
void ClearProxyEnvironment();
