/*
 * Runs a cpp-httplib server on a background thread and sends every GET and POST to one dispatcher.
 * Under a shared mutex, the dispatcher records the request and looks up a handler by exact path.
 * Routes become handlers that may wait, check Basic or Digest credentials, answer a byte range,
 * and stream the body in pieces from memory or a file, whole, chunked, cut or stalled. Multipart
 * bodies reach the dispatcher unparsed because their Content-Type is moved aside before routing
 * and restored at dispatch. The destructor raises a stop flag and wakes all waiters before it
 * stops the server and joins its thread.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "support/MultipartForm.h"
#include "support/TestHttpAuth.h"

namespace {

// Bodies reach the sink at most 64 KiB per provider call, so a 150 KiB body takes three calls of
// 65536, 65536 and 22528 bytes.
constexpr size_t kPieceBytes = 64 * 1024;
// The pool size bounds how many requests can be inside handlers at once, so PeakConcurrent can
// report at most 16.
constexpr int kServerThreads = 16;
// After its cut, a StallMidBody response waits this long before ending, unless the server is
// destroyed first.
constexpr int kMidBodyStallMs = 30000;
// Header name that carries the original multipart Content-Type from pre-routing to Dispatch.
constexpr char kStashedContentType[] = "X-Test-Server-Content-Type";

// The library parses multipart bodies into parts instead of keeping them; the server must see
// (and record) them raw, so their Content-Type is set aside before the body is read ...
void StashMultipartContentType(httplib::Request& request) {
    auto found = request.headers.find("Content-Type");
    // rfind with position 0 is a prefix test, so a value that carries a boundary parameter still
    // matches.
    if (found == request.headers.end() || found->second.rfind("multipart/form-data", 0) != 0)
        return;
    request.headers.emplace(kStashedContentType, found->second);
    request.headers.erase(found);
}

// ... and put back before anything looks at the request, with the parts split as well.
void RestoreContentType(httplib::Request& request) {
    auto found = request.headers.find(kStashedContentType);
    if (found == request.headers.end()) return;
    // The stashed value carries the boundary, so the parts can be split from the raw body here;
    // handlers then see both request.files and the untouched body.
    request.files = ParseMultipartForm(found->second, request.body);
    request.headers.emplace("Content-Type", found->second);
    request.headers.erase(found);
}

// Reads body bytes from `start` on; pos counts from there.
using PieceReader = std::function<QByteArray(size_t pos, size_t length)>;

// The returned reader holds its data by value or shared pointer, so it stays usable after this
// call returns, when the library runs the content provider later on a server thread.
PieceReader MakeReader(const Route& route, size_t start) {
    if (route.file.isEmpty()) {
        const QByteArray bytes = route.body;
        return [bytes, start](size_t pos, size_t length) {
            // mid past the end gives an empty array, which the providers take as failure and use
            // to end the response.
            return bytes.mid(static_cast<qsizetype>(start + pos), static_cast<qsizetype>(length));
        };
    }
    // The file is opened once per response and shared by every copy of the reader that the library
    // makes.
    auto file = std::make_shared<QFile>(route.file);
    file->open(QIODevice::ReadOnly);
    return [file, start](size_t pos, size_t length) {
        // Each call seeks to the absolute offset start + pos, so reads do not depend on the order
        // of calls.
        if (!file->seek(static_cast<qint64>(start + pos))) return QByteArray();
        return file->read(static_cast<qint64>(length));
    };
}

size_t BodySize(const Route& route) {
    if (route.file.isEmpty()) return static_cast<size_t>(route.body.size());
    // The file size is read again on each request, so a file that changed between requests is
    // served at its current length.
    return static_cast<size_t>(QFile(route.file).size());
}

// The N of "bytes=N-"; false for any other form.
bool RangeStart(const std::string& header, size_t& start) {
    const std::string prefix = "bytes=";
    // "bytes=0-99" and "bytes=-500" fail here because they do not end in '-'; "bytes=-" passes
    // here but fails the digit check.
    if (header.rfind(prefix, 0) != 0 || header.back() != '-') return false;
    // For "bytes=1024-" this takes the characters between the 6-character prefix and the final
    // '-', giving "1024".
    const std::string digits = header.substr(prefix.size(), header.size() - prefix.size() - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    start = std::stoull(digits);
    return true;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

// Counts every header of that name, so a header sent twice gives 2, which Header alone cannot
// show.
int RecordedRequest::HeaderCount(const std::string& name) const {
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&](const auto& header) {
        return strcasecmp(header.first.c_str(), name.c_str()) == 0;
    }));
}

// Every constructor starts the server at once, so a constructed object is already bound and
// listening.
TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()), tls_(false) {
    Start();
}

TestHttpServer::TestHttpServer(const std::string& bindAddress)
    : server_(std::make_unique<httplib::Server>()), tls_(false), bindAddress_(bindAddress) {
    Start();
}

// The certificate and key paths are passed in the local 8-bit file-name encoding; Start throws
// when the resulting server is not valid.
TestHttpServer::TestHttpServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(QFile::encodeName(tls.certFile).constData(),
                                                   QFile::encodeName(tls.keyFile).constData())),
      tls_(true) {
    Start();
}

void TestHttpServer::Start() {
    if (!server_->is_valid()) throw std::runtime_error("test server cannot start");
    // Replaces the library's default task queue with a pool of kServerThreads workers.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_->set_keep_alive_timeout(1);
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    // Runs before the body is read and always returns Unhandled, so routing goes on to the
    // catch-all handlers; the const_cast lets it change the headers the library reads next.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        StashMultipartContentType(const_cast<httplib::Request&>(request));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One pattern for all paths sends every GET and POST to Dispatch, which looks in handlers_
    // itself, so routes added after Start need no new registration.
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    // Binding here, on the constructing thread, makes port_ known before the constructor returns;
    // only the listen loop runs on thread_.
    port_ = server_->bind_to_any_port(bindAddress_);
    if (port_ <= 0) throw std::runtime_error("test server cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Returns once the listen loop reports running, or after five seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    {
        std::lock_guard guard(lock_);
        // The flag is set under the lock that the waiters use, so a handler that enters
        // WaitUnlessStopping later sees it and returns at once.
        stopping_ = true;
    }
    stopCondition_.notify_all();
    // Waiters are woken before stop(), so handlers in delays or stalls finish instead of holding
    // up the join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

QString TestHttpServer::Url(const QString& path, const QString& host) const {
    return QStringLiteral("%1://%2:%3%4")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port_)
        .arg(path);
}

void TestHttpServer::Serve(const std::string& path, Route route) {
    // The route is captured by value, so the caller may change or reuse its Route; serving the
    // same path again replaces the earlier handler.
    Handle(path, [this, route](const httplib::Request& request, httplib::Response& response) {
        Answer(route, request, response);
    });
}

void TestHttpServer::Serve(const std::string& path, const QByteArray& body) {
    Route route;
    route.body = body;
    Serve(path, route);
}

void TestHttpServer::ServeStatus(const std::string& path, int status, const QByteArray& body) {
    Route route;
    route.status = status;
    route.body = body;
    Serve(path, route);
}

void TestHttpServer::Redirect(const std::string& path, const std::string& location, int status) {
    Route route;
    route.status = status;
    route.headers = {{"Location", location}};
    Serve(path, route);
}

void TestHttpServer::Handle(const std::string& path, Handler handler) {
    std::lock_guard guard(lock_);
    // The lookup in Dispatch uses the exact path without the query, so handlers_ keys must not
    // carry one.
    handlers_[path] = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
    std::lock_guard guard(lock_);
    // Returns a copy taken under the lock, which the caller can inspect while requests keep
    // arriving.
    return requests_;
}

std::vector<RecordedRequest> TestHttpServer::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : Requests())
        if (request.path == path) matching.push_back(request);
    return matching;
}

void TestHttpServer::ClearRequests() {
    std::lock_guard guard(lock_);
    requests_.clear();
}

void TestHttpServer::WaitUnlessStopping(int ms) {
    std::unique_lock guard(lock_);
    // The predicate also catches a stop flag set before the wait began and any spurious wakeup.
    stopCondition_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void TestHttpServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    // The library hands over a const request; the cast lets the restore and the range clearing
    // change what both the handler and the record see.
    auto& editable = const_cast<httplib::Request&>(request);
    RestoreContentType(editable);
    // Ranges are answered by the routes themselves (or ignored on purpose), never by the library.
    editable.ranges.clear();
    // The record is built after the restore, so recorded multipart requests carry their real
    // Content-Type.
    RecordedRequest record{request.method, request.path, request.target, {}, request.body};
    for (const auto& header : request.headers) record.headers.push_back(header);
    Handler handler;
    {
        // One lock hold both records the request and copies its handler, so a request to an
        // unknown path is still recorded, and the handler then runs outside the lock.
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(record));
        auto found = handlers_.find(request.path);
        if (found != handlers_.end()) handler = found->second;
    }
    const int now = ++concurrent_;
    int peak = peakConcurrent_.load();
    // The peak rises only to a larger value: a failed exchange reloads peak, and the loop ends
    // once another thread has stored a value at least as large as now.
    while (now > peak && !peakConcurrent_.compare_exchange_weak(peak, now)) {
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("404 Not Found", "text/plain");
    }
    --concurrent_;
}

void TestHttpServer::Answer(const Route& route, const httplib::Request& request,
                            httplib::Response& response) {
    // The delay comes before the credential check, so a protected route also stalls before its
    // 401.
    if (route.delayMs > 0) WaitUnlessStopping(route.delayMs);
    // One hex nonce, made on first use, serves every route and server in the process, so a Digest
    // answer to one challenge stays valid on later requests.
    static const std::string nonce =
        QByteArray::number(QRandomGenerator::global()->generate64(), 16).toStdString();
    if (route.auth != Route::Auth::None &&
        !AuthorizationMatches(route.auth, request.get_header_value("Authorization"), request.method,
                              route.user, route.password, nonce)) {
        // A failed check sends only the challenge; the route's headers, status and body are not
        // used.
        response.status = 401;
        response.set_header("WWW-Authenticate", AuthChallenge(route.auth, nonce));
        response.set_content("401 Unauthorized", "text/plain");
        return;
    }
    for (const auto& [name, value] : route.headers) response.set_header(name, value);
    response.status = route.status;
    size_t start = 0;
    const size_t size = BodySize(route);
    if (route.range == Route::Range::Honour && route.status == 200 &&
        RangeStart(request.get_header_value("Range"), start) && start >= size) {
        // A range that starts past the end cannot be satisfied.
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    // For a 1000-byte body, "bytes=400-" gives 206 with "bytes 400-999/1000" and the 600 bytes
    // from offset 400.
    if (route.range == Route::Range::Honour && route.status == 200 &&
        RangeStart(request.get_header_value("Range"), start) && start < size) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(size - 1) + "/" +
                                                 std::to_string(size));
    } else {
        start = 0;
    }
    SetBody(route, start, response);
}

void TestHttpServer::SetBody(const Route& route, size_t start, httplib::Response& response) {
    // Here start is 0 or below the size, so the subtraction cannot wrap; this is the length
    // announced to the client.
    const size_t length = BodySize(route) - start;
    PieceReader reader = MakeReader(route, start);
    switch (route.delivery) {
        case Route::Delivery::Normal:
            response.set_content_provider(
                length, route.contentType,
                [reader](size_t pos, size_t left, httplib::DataSink& sink) {
                    const QByteArray piece = reader(pos, std::min(left, kPieceBytes));
                    // An empty piece, such as from a file now shorter than announced, returns
                    // false and aborts the response.
                    return !piece.isEmpty() && sink.write(piece.constData(), piece.size());
                });
            return;
        case Route::Delivery::Chunked:
            response.set_chunked_content_provider(
                route.contentType, [reader, length](size_t pos, httplib::DataSink& sink) {
                    // Chunked output has no announced length, so the provider itself ends the
                    // stream with done() once pos reaches the length.
                    if (pos >= length) {
                        sink.done();
                        return true;
                    }
                    const QByteArray piece = reader(pos, std::min(length - pos, kPieceBytes));
                    return !piece.isEmpty() && sink.write(piece.constData(), piece.size());
                });
            return;
        case Route::Delivery::CloseMidBody:
        case Route::Delivery::StallMidBody:
            const bool stall = route.delivery == Route::Delivery::StallMidBody;
            // cut counts from the first byte sent, so for a ranged response it is measured from
            // the range start.
            const size_t cut = route.cutAfter;
            response.set_content_provider(
                length, route.contentType,
                [this, reader, cut, stall](size_t pos, size_t left, httplib::DataSink& sink) {
                    // Returning false aborts the response short of the announced length; a stall
                    // first keeps the connection open, sending nothing, for up to 30 s.
                    if (pos >= cut) {
                        if (stall) WaitUnlessStopping(kMidBodyStallMs);
                        return false;
                    }
                    // Pieces never cross the cut: with a cut of 100000, the first piece is 65536
                    // bytes, the second 34464, and then pos equals the cut. A cut of 0 sends no
                    // bytes.
                    const QByteArray piece = reader(pos, std::min({left, kPieceBytes, cut - pos}));
                    return !piece.isEmpty() && sink.write(piece.constData(), piece.size());
                });
            return;
    }
}

// The system picks a free loopback port, which is released when the socket closes; the function
// returns 0 when bind or getsockname fails.
int UnusedLocalPort() {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(socketFd);
    return port;
}

void ClearProxyEnvironment() {
    // Both lower- and upper-case names are removed, since either spelling may be read.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}
