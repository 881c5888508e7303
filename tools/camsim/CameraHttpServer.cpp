#include "CameraHttpServer.h"

#include <httplib.h>

#include <QByteArray>
#include <chrono>
#include <string>

#include "CameraState.h"
#include "CgiRegistry.h"
#include "EventLog.h"
#include "HttpAuth.h"
#include "SelfSignedCert.h"
#include "Simulation.h"

namespace camsim {
namespace {
constexpr size_t WORKERS_PER_SERVER = 3;
// An "endless" answer ends here after all, so that a client that keeps reading cannot keep a
// worker busy for good; far above any cap a client should have.
constexpr size_t ENDLESS_LIMIT_BYTES = 256u * 1024 * 1024;
constexpr size_t TRICKLE_LIMIT_BYTES = 1000;

void AnswerEndlessly(httplib::Response& response) {
    response.status = 200;
    response.set_chunked_content_provider(
        "text/plain", [](size_t offset, httplib::DataSink& sink) {
            static const std::string block = [] {
                std::string lines;
                while (lines.size() < 64 * 1024) lines += std::string(1023, 'x') + "\n";
                return lines;
            }();
            if (offset >= ENDLESS_LIMIT_BYTES) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), block.size());  // false once the client has gone
        });
}

// One byte every `intervalMs`: a client that only limits idle time waits for good.
void AnswerByTrickle(httplib::Response& response, int intervalMs) {
    response.status = 200;
    response.set_chunked_content_provider(
        "text/xml", [intervalMs](size_t offset, httplib::DataSink& sink) {
            if (offset >= TRICKLE_LIMIT_BYTES) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            return sink.write("<", 1);  // false once the client has gone
        });
}

void AddCount(CameraState& camera, const std::string& key, uint64_t amount) {
    camera.SetValue(key, std::to_string(std::stoull(camera.Value(key, "0")) + amount));
}

// What the camera received, for tests that count what went over the wire: the body bytes per
// path (by Content-Length: the library has read the whole body before any handler runs, and
// keeps a multipart body only as parts), and how many requests carried credentials (Basic ones
// also apart).
void RecordReceived(CameraState& camera, const httplib::Request& request) {
    // Counted on arrival, before any delay or trickle: a test can wait until a request is there.
    AddCount(camera, "received.requests " + request.path, 1);
    const uint64_t bodyBytes = request.get_header_value<uint64_t>("Content-Length");
    if (bodyBytes > 0) AddCount(camera, "received.bytes " + request.path, bodyBytes);
    const std::string authorization = request.get_header_value("Authorization");
    if (!authorization.empty()) AddCount(camera, "received.credentials", 1);
    if (authorization.compare(0, 6, "Basic ") != 0) return;
    AddCount(camera, "received.basic", 1);
    // Which passwords reached the camera (Basic carries them readable): a test can tell that a
    // password went nowhere it must not.
    const std::string pair =
        QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(6))).toStdString();
    const size_t colon = pair.find(':');
    const std::string password = colon == std::string::npos ? std::string() : pair.substr(colon + 1);
    const std::string seen = camera.Value("received.passwords");
    if (("\n" + seen).find("\n" + password + "\n") == std::string::npos)
        camera.SetValue("received.passwords", seen + password + "\n");
}

}  // namespace

CameraHttpServer::CameraHttpServer(CameraState& camera, Simulation& simulation,
                                   const CgiRegistry& registry, const HttpAuth& auth,
                                   const SelfSignedCert* certificate, const std::string& certFile,
                                   const std::string& keyFile)
    : camera_(camera),
      simulation_(simulation),
      registry_(registry),
      auth_(auth),
      certificate_(certificate),
      certFile_(certFile),
      keyFile_(keyFile) {}

CameraHttpServer::~CameraHttpServer() { Stop(); }

std::unique_ptr<httplib::Server> CameraHttpServer::MakeServer(bool secure) {
    std::unique_ptr<httplib::Server> server;
    if (!secure) {
        server = std::make_unique<httplib::Server>();
    } else if (!certFile_.empty()) {
        server = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
    } else {
        server =
            std::make_unique<httplib::SSLServer>(certificate_->Certificate(), certificate_->Key());
    }
    server->new_task_queue = [] { return new httplib::ThreadPool(WORKERS_PER_SERVER); };
    // Without it an answer written in two pieces (headers, then body; over TLS, records) waits
    // for the client's delayed acknowledgement: 40 ms on every https exchange, which the short
    // time-outs of logins and descriptions could not afford on a busy machine.
    server->set_tcp_nodelay(true);
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server->Get(".*", dispatch);
    server->Post(".*", dispatch);
    server->set_logger([this, secure](const httplib::Request& request,
                                      const httplib::Response& response) {
        LogEvent("%s %s %s %s: %d", camera_.Config().address.c_str(), secure ? "https" : "http",
                 request.method.c_str(), request.path.c_str(), response.status);
    });
    return server;
}

bool CameraHttpServer::Bind(std::string& error) {
    const CameraConfig& config = camera_.Config();
    auto bindOne = [&](httplib::Server& server, int port) -> int {
        if (port == 0) return server.bind_to_any_port(config.address);
        return server.bind_to_port(config.address, port) ? port : -1;
    };
    http_ = MakeServer(false);
    const int httpPort = bindOne(*http_, camera_.HttpPort());
    int httpsPort = camera_.HttpsPort();
    if (httpPort < 0) {
        error = "cannot bind http " + config.address + ":" + std::to_string(camera_.HttpPort());
        return false;
    }
    if (config.scheme == "https") {
        https_ = MakeServer(true);
        if (!https_->is_valid()) {
            error = "no usable certificate for https";
            return false;
        }
        httpsPort = bindOne(*https_, camera_.HttpsPort());
        if (httpsPort < 0) {
            error =
                "cannot bind https " + config.address + ":" + std::to_string(camera_.HttpsPort());
            return false;
        }
    }
    camera_.SetBoundPorts(httpPort, httpsPort);
    return true;
}

void CameraHttpServer::Start() {
    if (http_) httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    if (https_) httpsThread_ = std::thread([this] { https_->listen_after_bind(); });
}

void CameraHttpServer::Stop() {
    if (http_) http_->stop();
    if (https_) https_->stop();
    if (httpThread_.joinable()) httpThread_.join();
    if (httpsThread_.joinable()) httpsThread_.join();
    http_.reset();
    https_.reset();
}

void CameraHttpServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    RecordReceived(camera_, request);
    const FaultSet& faults = camera_.Faults();
    if (auto delayMs = faults.NumberFor("delay", request.path))
        std::this_thread::sleep_for(std::chrono::milliseconds(*delayMs));
    if (auto status = faults.NumberFor("status", request.path)) {
        response.status = *status;
        return;
    }
    if (auto intervalMs = faults.NumberFor("trickle", request.path)) {
        AnswerByTrickle(response, *intervalMs);
        return;
    }
    if (faults.Has("endless", request.path)) {
        AnswerEndlessly(response);
        return;
    }
    const std::vector<CgiRegistry::Entry>* entries = registry_.Find(request.path);
    if (entries == nullptr) {
        response.status = 404;
        return;
    }
    CgiContext context{camera_, simulation_, request, response};
    for (const CgiRegistry::Entry& entry : *entries) {
        if (entry.access == Access::Authenticated &&
            !auth_.Check(camera_.Config(), request, response)) {
            // A challenge to a request without credentials is no login; an answer refused is
            // what a camera's lockout counts.
            if (request.has_header("Authorization")) AddCount(camera_, "refused.logins", 1);
            return;
        }
        if (entry.handler(context)) return;
    }
    response.status = 404;
}

}  // namespace camsim
