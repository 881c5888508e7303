/*
 * Runs one HTTP exchange through libcurl. Transfer takes a per-host connection slot and sets up an
 * easy handle whose callbacks all share one Exchange. Perform drives it through a multi handle, so
 * that idle time or the thread's stop flag can end it. Header lines rebuild the response head,
 * which reaches the receiver just before the first body bytes or at the end. HttpTransfer first
 * learns the server's challenge when a streamed body with credentials must go out only once. Under
 * a CertificatePinScope, a TLS verify callback compares the server's certificate with its pin.
 */
#include "net/HttpTransport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>

#include "net/AuthChallenge.h"
#include "net/CertificatePinning.h"
#include "net/ConnectionLimiter.h"
#include "net/DigestAuthorization.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"

namespace {

constexpr long kReadBufferBytes = 102400;
constexpr long kMaxRedirects = 10;
constexpr int kPollStepMs = 100;
constexpr char kAgent[] = "Firmware Upgrade Tool";

// A steady clock, so changes to the wall clock neither cause nor hide time-outs.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// State of one exchange, shared by the libcurl callbacks.
struct Exchange {
    // Both references are borrowed for the duration of Transfer.
    const HttpTransportRequest& request;
    IHttpResponseReceiver& receiver;
    // Reset at each status line, so after redirects or a challenge it describes the last answer.
    HttpResponseHead head;
    bool headDelivered = false;
    bool stoppedByReceiver = false;
    uint64_t lastActivityMs = NowMs();
    // The counters last seen by OnTransferInfo; only a change in them counts as activity.
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    // Incremented by OnConnected; the first connection decides whether loopback is allowed.
    int connections = 0;
    bool firstOnLoopback = false;
    // The raw IP bytes of the first socket opened; empty until then.
    QByteArray firstAddress;
    bool refusedOtherAddress = false;

    void MarkActivity() { lastActivityMs = NowMs(); }

    // The head goes to the receiver once; a refusal is remembered, so every later call also
    // returns false.
    bool DeliverHead() {
        if (headDelivered) return !stoppedByReceiver;
        headDelivered = true;
        if (!receiver.OnHead(head)) stoppedByReceiver = true;
        return !stoppedByReceiver;
    }
};

Exchange& ExchangeOf(void* user) { return *static_cast<Exchange*>(user); }

// Receives every header line of every answer, including 401s and redirects; returning the full
// length lets libcurl go on.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    Exchange& exchange = ExchangeOf(user);
    const size_t length = size * count;
    exchange.MarkActivity();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer begins (a challenge, a redirect or 1xx came before it).
        exchange.head = HttpResponseHead{};
        const QList<QByteArray> parts = line.split(' ');
        // The second word is the status: "HTTP/1.1 401 Unauthorized" gives 401; a non-number gives
        // 0.
        if (parts.size() > 1) exchange.head.status = parts[1].toLong();
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    // Lines without a name before a colon, such as the blank line that ends a head, are skipped.
    if (colon <= 0) return length;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // A malformed or negative length leaves the head's default.
        if (ok && number >= 0) exchange.head.contentLength = number;
    } else if (name == "www-authenticate") {
        // Several challenges are kept in arrival order for the chooser.
        exchange.head.challenges.append(value);
    }
    return length;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    Exchange& exchange = ExchangeOf(user);
    const size_t length = size * count;
    exchange.MarkActivity();
    // Returning less than `length` makes libcurl abort the transfer; Transfer treats a receiver
    // stop as success.
    if (!exchange.DeliverHead()) return 0;
    if (length > 0 && !exchange.receiver.OnBody(data, length)) {
        exchange.stoppedByReceiver = true;
        return 0;
    }
    // Marked again after the receiver, so time spent handling the chunk is not counted as
    // idleness.
    exchange.MarkActivity();
    return length;
}

size_t OnBodyRead(char* buffer, size_t size, size_t count, void* user) {
    Exchange& exchange = ExchangeOf(user);
    // A negative read aborts the upload.
    const int64_t read = exchange.request.bodySource->Read(buffer, size * count);
    if (read < 0) return CURL_READFUNC_ABORT;
    exchange.MarkActivity();
    return static_cast<size_t>(read);
}

int OnBodySeek(void* user, curl_off_t offset, int origin) {
    Exchange& exchange = ExchangeOf(user);
    // Only a rewind to the start is supported, for the case where libcurl must send the body
    // again.
    if (offset == 0 && origin == SEEK_SET && exchange.request.bodySource->Rewind())
        return CURL_SEEKFUNC_OK;
    return CURL_SEEKFUNC_CANTSEEK;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    Exchange& exchange = ExchangeOf(user);
    // libcurl calls this often even while nothing moves, so only changed counters reset the idle
    // timer.
    if (downloaded != exchange.downloaded || uploaded != exchange.uploaded) {
        exchange.downloaded = downloaded;
        exchange.uploaded = uploaded;
        exchange.MarkActivity();
    }
    return 0;
}

// 127.0.0.0/8, ::1, their IPv4-mapped form, and the unspecified addresses (which reach this
// machine too).
bool IsLoopbackAddress(const char* ip) {
    in_addr v4{};
    if (inet_pton(AF_INET, ip, &v4) == 1) {
        const uint32_t host = ntohl(v4.s_addr);
        return (host >> 24) == 127 || host == 0;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, ip, &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    // For ::ffff:a.b.c.d the IPv4 part is in the last four bytes.
    return IN6_IS_ADDR_V4MAPPED(&v6) && (v6.s6_addr[12] == 127 || (v6.s6_addr[12] == 0 &&
                                                                     v6.s6_addr[13] == 0 &&
                                                                     v6.s6_addr[14] == 0 &&
                                                                     v6.s6_addr[15] == 0));
}

// Before each new connection: a server that is not on this machine cannot send the request to
// a service on it (a redirect to 127.0.0.1:22, or a name that resolves there after the first
// hop). A server that is itself on this machine keeps its redirects.
int OnConnected(void* user, char* primaryIp, char*, int, int) {
    Exchange& exchange = ExchangeOf(user);
    const bool loopback = IsLoopbackAddress(primaryIp);
    // The post-increment makes only the first connection record its kind and always pass.
    if (exchange.connections++ == 0) {
        exchange.firstOnLoopback = loopback;
        return CURL_PREREQFUNC_OK;
    }
    // A later hop to loopback is refused unless the first hop was already on loopback.
    return loopback && !exchange.firstOnLoopback ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// The IP bytes of a socket address, without its port; empty for a family other than IPv4/IPv6.
QByteArray AddressBytes(const curl_sockaddr& address) {
    // The family decides how the socket address storage is read.
    if (address.family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address.addr);
        return QByteArray(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
    }
    if (address.family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address.addr);
        return QByteArray(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
    }
    return {};
}

// Refused here, before the socket exists, a redirect to another address never reaches it: not
// even a connection attempt, let alone credentials or an upload body.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    Exchange& exchange = ExchangeOf(user);
    const QByteArray bytes = AddressBytes(*address);
    // The first socket fixes the address; every later one must match its bytes, whatever its port.
    if (exchange.firstAddress.isEmpty()) exchange.firstAddress = bytes;
    // An unknown family gives empty bytes and is refused too. The flag makes Transfer report
    // HTTP_FAILED instead of libcurl's error.
    if (bytes.isEmpty() || bytes != exchange.firstAddress) {
        exchange.refusedOtherAddress = true;
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket out of any child process this one starts.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The server certificate of one https exchange under a pin scope, as the handshake saw it.
struct PinCheck {
    // Lower-case hex, in the same form as `seen`, so the two compare as byte arrays.
    QByteArray expected;  // the pinned SHA-256; empty: none yet
    QByteArray seen;
    bool mismatch = false;
};

int PinCheckIndex() {
    // A function-local static allocates one index for the process and reuses it for every context.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Replaces the chain verification of the camera tolerance (which accepts any chain): only the
// server's own certificate counts, and only when it is not the pinned one does the handshake
// fail, before the client has sent anything of its request.
int VerifyPinnedCertificate(int, X509_STORE_CTX* store) {
    // Certificates above the server's own in the chain are accepted whatever their errors; only
    // depth 0 is judged.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The PinCheck is reached through the SSL context, where OnSslContext stored it.
    auto* check =
        ssl ? static_cast<PinCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinCheckIndex()))
            : nullptr;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Without a PinCheck, a certificate or a digest, the handshake fails.
    if (!check || !certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return 0;
    check->seen = QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
    // With no pin yet, any certificate passes and its digest is kept for pinning after a login.
    if (!check->expected.isEmpty() && check->seen != check->expected) {
        check->mismatch = true;
        return 0;
    }
    return 1;
}

CURLcode OnSslContext(CURL*, void* context, void* user) {
    auto* ssl = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ssl, PinCheckIndex(), user);
    // SSL_VERIFY_PEER makes the handshake call VerifyPinnedCertificate even though libcurl's own
    // peer check is off for these requests.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, VerifyPinnedCertificate);
    return CURLE_OK;
}

// Any libcurl error not listed maps to HTTP_FAILED.
int CodeForCurlError(CURLcode error) {
    switch (error) {
        case CURLE_OK:
            return HTTP_OK;
        case CURLE_OPERATION_TIMEDOUT:
            return HTTP_TIMEOUT;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HTTP_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return HTTP_CANNOT_CONNECT;
        default:
            return HTTP_FAILED;
    }
}

// One part of a URL as libcurl reads it (`flags` as for curl_url_get); empty when the URL
// cannot be split or lacks the part.
QByteArray UrlPart(const QByteArray& url, CURLUPart part, unsigned int flags = 0) {
    CURLU* parsed = curl_url();
    QByteArray value;
    char* text = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK &&
        curl_url_get(parsed, part, &text, flags) == CURLUE_OK)
        value = text;
    curl_free(text);
    curl_url_cleanup(parsed);
    return value;
}

// "host:port" of a URL (default ports filled in); empty when the URL cannot be split.
QString HostPortOf(const QByteArray& url) {
    const QByteArray host = UrlPart(url, CURLUPART_HOST);
    const QByteArray port = UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (host.isEmpty() || port.isEmpty()) return {};
    return QString::fromUtf8(host + ':' + port);
}

// Path and query of a URL as the request line carries them.
QByteArray RequestTargetOf(const QByteArray& url) {
    const QByteArray query = UrlPart(url, CURLUPART_QUERY);
    return UrlPart(url, CURLUPART_PATH) + (query.isEmpty() ? QByteArray() : '?' + query);
}

bool HasHeader(const QList<QByteArray>& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(), [&](const QByteArray& line) {
        // The name must be followed by a colon and is compared case-insensitively, so
        // "content-type: x" matches but "Content-Types:" does not.
        return line.toLower().startsWith(name.toLower() + ':');
    });
}

curl_slist* BuildHeaders(const HttpTransportRequest& request, const QByteArray& authorization) {
    curl_slist* list = nullptr;
    for (const QByteArray& line : request.headers) list = curl_slist_append(list, line.constData());
    if (!authorization.isEmpty())
        list = curl_slist_append(list, ("Authorization: " + authorization).constData());
    // An empty Expect header stops libcurl from waiting for 100-continue before a POST body.
    list = curl_slist_append(list, "Expect:");
    if (request.verb == HttpVerb::Post && !HasHeader(request.headers, "Content-Type"))
        list = curl_slist_append(list, "Content-Type:");
    return list;
}

bool HasCredentials(const HttpTransportRequest& request) {
    return !request.userName.isEmpty() || !request.password.isEmpty();
}

// AsChallenged lets libcurl choose between Basic and Digest from the server's challenge.
long CurlAuthMask(HttpAuthScheme scheme) {
    switch (scheme) {
        case HttpAuthScheme::Basic:
            return CURLAUTH_BASIC;
        case HttpAuthScheme::Digest:
            return CURLAUTH_DIGEST;
        case HttpAuthScheme::AsChallenged:
            break;
    }
    return CURLAUTH_BASIC | CURLAUTH_DIGEST;
}

// `scheme` tells which credentials libcurl sends; with a ready `authorization` header it sends
// none of its own.
void SetSecurityOptions(CURL* easy, const HttpTransportRequest& request, const QByteArray& url,
                        HttpAuthScheme scheme, const QByteArray& authorization) {
    // Only http and https are allowed, for the first request as well as for redirects.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool verifiedHttps = request.verifyCertificate && url.toLower().startsWith("https:");
    // A verified https request may redirect only to https, never down to plain http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, verifiedHttps ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Credentials are not sent on to another host after a redirect.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // NOSIGNAL keeps libcurl from using signals, which matters with transfers on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    if (request.verifyCertificate) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray bundle = QFile::encodeName(request.caBundle);
        // An empty bundle leaves libcurl's default trust store in place.
        if (!bundle.isEmpty()) curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // With a ready header libcurl gets no credentials, so it adds no second Authorization.
    if (HasCredentials(request) && authorization.isEmpty()) {
        // libcurl copies string options, so the temporary UTF-8 buffers may die after the call.
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.userName.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CurlAuthMask(scheme));
    }
}

void SetBodyOptions(CURL* easy, const HttpTransportRequest& request, Exchange& exchange) {
    if (request.verb == HttpVerb::Get) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    if (request.bodySource) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnBodyRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &exchange);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnBodySeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &exchange);
        // The size is given up front, so the streamed body goes out with a Content-Length.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.bodyLength));
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // libcurl does not copy POSTFIELDS; request.body must stay alive through Perform, which it
        // does because the request is borrowed for all of Transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
    }
}

// Drives the transfer so that a pause longer than the time-out in either direction ends it.
// Returns the transfer's libcurl result; `inactive` tells a time-out of our own.
thread_local const std::atomic<bool>* threadStopFlag = nullptr;

// The flag belongs to the innermost RequestStopScope of this thread; with no scope, nothing stops
// a request.
bool StopRequestedOnThisThread() { return threadStopFlag != nullptr && threadStopFlag->load(); }

CURLcode Perform(CURL* easy, Exchange& exchange, int timeoutMs, bool limitWholeExchange,
                 bool& inactive, bool& stopped) {
    const uint64_t startMs = NowMs();
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    // It stays CURLE_FAILED_INIT when the loop ends early through a stop, a time-out or a poll
    // error.
    CURLcode result = CURLE_FAILED_INIT;
    int running = 1;
    inactive = false;
    while (curl_multi_perform(multi, &running) == CURLM_OK) {
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                // The multi handle holds only this easy handle, so its DONE message carries our
                // result.
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            break;
        }
        if (StopRequestedOnThisThread()) {
            stopped = true;
            break;
        }
        int waitMs = kPollStepMs;
        if (timeoutMs > 0) {
            const uint64_t now = NowMs();
            // With limitWholeExchange the clock runs from the start; otherwise it runs from the
            // last activity.
            const uint64_t idleMs =
                limitWholeExchange ? now - startMs : now - exchange.lastActivityMs;
            if (idleMs >= static_cast<uint64_t>(timeoutMs)) {
                inactive = true;
                break;
            }
            // Waits no longer than the time left: with a 5000 ms time-out and 4950 ms idle, it
            // waits 50 ms.
            waitMs = static_cast<int>(std::min<uint64_t>(kPollStepMs, timeoutMs - idleMs));
        }
        // A poll error ends the loop and the result stays CURLE_FAILED_INIT.
        if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
    }
    // The easy handle is detached before the multi handle is freed; Transfer frees the easy
    // handle.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

}  // namespace

// Stop scopes nest like pin scopes: the destructor restores the flag this one replaced.
RequestStopScope::RequestStopScope(const std::atomic<bool>& stop) : previous_(threadStopFlag) {
    threadStopFlag = &stop;
}

RequestStopScope::~RequestStopScope() { threadStopFlag = previous_; }

namespace {

// A GET of the request's URL without credentials and without reading any answer body: the
// challenge its 401 carries. `result` is the transport's outcome of that GET.
ChosenChallenge LearnChallenge(const HttpTransportRequest& request, int& result) {
    // The probe copies only connection settings: no credentials, headers or body go with it.
    HttpTransportRequest probe;
    probe.url = request.url;
    probe.timeoutMs = request.timeoutMs;
    probe.limitWholeExchange = request.limitWholeExchange;
    probe.verifyCertificate = request.verifyCertificate;
    probe.useSystemProxy = request.useSystemProxy;
    HttpResponse response;
    // With a cap of zero the receiver refuses the head, so the probe ends at the first body byte
    // and still counts as HTTP_OK.
    result = HttpExchange(probe, response, 0);
    return response.status == 401 ? ChooseChallenge(response.challenges) : ChosenChallenge{};
}

QByteArray ClientNonce() {
    // 128 random bits, giving a 32-character hex client nonce.
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex();
}

int Transfer(const HttpTransportRequest& request, HttpAuthScheme scheme,
             const QByteArray& authorization, IHttpResponseReceiver& receiver) {
    const QByteArray url = request.url.toUtf8();
    const QString hostPort = HostPortOf(url);
    if (hostPort.isEmpty()) return HTTP_FAILED;
    // The slot is held until Transfer returns, across every redirect hop; if the host's slots are
    // all taken, this blocks.
    ConnectionLimiter::Slot slot = ConnectionLimiter::Global().Acquire(hostPort);

    CURL* easy = curl_easy_init();
    // Early returns free the slot through its destructor.
    if (!easy) return HTTP_FAILED;
    Exchange exchange{request, receiver, HttpResponseHead{}};
    curl_slist* headers = BuildHeaders(request, authorization);

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // An empty proxy string turns off any proxy, including one from the environment.
    if (!request.useSystemProxy) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // This bounds only connecting; idle or whole-exchange time is bounded in Perform.
    if (request.timeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    SetSecurityOptions(easy, request, url, scheme, authorization);
    SetBodyOptions(easy, request, exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
    // Only here is each socket held to the first address; other requests may follow redirects
    // anywhere allowed.
    if (request.stayOnFirstAddress) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &exchange);
    }

    // Camera certificates cannot be verified, so a camera's is held to the one it first logged in
    // with (redirects stay on the camera's address, so the check covers every hop).
    const CertificatePinScope* pinScope = CertificatePinScope::Current();
    CertificatePinStore* pins = pinScope ? pinScope->Store() : nullptr;
    PinCheck pinCheck;
    // Pinning applies only when no CA verifies the server.
    if (pins && !request.verifyCertificate) {
        pinCheck.expected = pins->Pinned(pinScope->Key());
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &pinCheck);
    }

    bool inactive = false;
    bool stopped = false;
    const CURLcode result =
        Perform(easy, exchange, request.timeoutMs, request.limitWholeExchange, inactive, stopped);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    // Checked first: the failed handshake would otherwise show as a plain libcurl error.
    if (pinCheck.mismatch) {
        pins->RecordOffered(pinScope->Key(), pinCheck.seen);
        return CAMERA_CERTIFICATE_CHANGED;
    }
    // The first answer to credentials the camera accepted pins what it presented (also an answer
    // its receiver cut short).
    const auto pinAfterLogin = [&] {
        // The final answer decides. A 401 followed by 200 resets the head at the 200, so it counts
        // as a login.
        const bool loggedIn = (HasCredentials(request) || !authorization.isEmpty()) &&
                              exchange.head.status >= 200 && exchange.head.status < 300;
        // Pins only when nothing is pinned yet and a certificate was seen, which happens only over
        // https.
        if (loggedIn && pinCheck.expected.isEmpty() && !pinCheck.seen.isEmpty())
            pins->PinFirstUse(pinScope->Key(), pinCheck.seen);
    };
    // A receiver that stops early, like a capped probe, still ends in success.
    if (exchange.stoppedByReceiver) {
        pinAfterLogin();
        return HTTP_OK;
    }
    if (stopped) return HTTP_STOPPED;
    if (inactive) return HTTP_TIMEOUT;
    // A refused other address reports HTTP_FAILED whatever error libcurl gave for it.
    if (result != CURLE_OK)
        return exchange.refusedOtherAddress ? HTTP_FAILED : CodeForCurlError(result);
    // A bodiless answer hands over its head here; if the head was already delivered, this does
    // nothing.
    exchange.DeliverHead();  // an answer without a body
    pinAfterLogin();
    return HTTP_OK;
}

}  // namespace

int HttpTransfer(const HttpTransportRequest& request, IHttpResponseReceiver& receiver) {
    // Each call after the first is a no-op, so every entry point can make it.
    HttpInitialize();
    if (StopRequestedOnThisThread()) return HTTP_STOPPED;
    // An in-memory body can be sent again after a 401, so libcurl negotiates for it itself.
    if (!request.bodySource || !HasCredentials(request))
        return Transfer(request, HttpAuthScheme::AsChallenged, {}, receiver);

    // A streamed body goes out once: its credentials are settled before it does.
    int result = HTTP_OK;
    // A failed probe, a time-out for example, is returned as is and nothing is uploaded.
    const ChosenChallenge chosen = LearnChallenge(request, result);
    if (result != HTTP_OK) return result;
    QByteArray authorization;
    // For other schemes no header is built, and libcurl sends the credentials itself using the
    // chosen scheme; an empty digest result does the same.
    if (chosen.scheme == HttpAuthScheme::Digest) {
        const QByteArray method = request.verb == HttpVerb::Post ? "POST" : "GET";
        authorization =
            DigestAuthorization(chosen.challenge, request.userName, request.password, method,
                                RequestTargetOf(request.url.toUtf8()), ClientNonce());
    }
    return Transfer(request, chosen.scheme, authorization, receiver);
}

namespace {

class CollectingReceiver : public IHttpResponseReceiver {
public:
    CollectingReceiver(HttpResponse& response, size_t maxBodyBytes)
        : response_(response), maxBodyBytes_(maxBodyBytes) {}

    bool OnHead(const HttpResponseHead& head) override {
        response_.status = head.status;
        response_.contentLength = head.contentLength;
        response_.challenges = head.challenges;
        // A cap of zero refuses any body, and the exchange stops at the head.
        return maxBodyBytes_ > 0;
    }
    bool OnBody(const char* data, size_t length) override {
        // Room never goes negative, because once full this returns false and no further chunk is
        // delivered. With a cap of 102,400 and 102,000 held, a 1000-byte chunk adds 400.
        const size_t room = maxBodyBytes_ - static_cast<size_t>(response_.body.size());
        response_.body.append(data, static_cast<qsizetype>(std::min(room, length)));
        return static_cast<size_t>(response_.body.size()) < maxBodyBytes_;
    }

private:
    HttpResponse& response_;
    const size_t maxBodyBytes_;
};

}  // namespace

int HttpExchange(const HttpTransportRequest& request, HttpResponse& response, size_t maxBodyBytes) {
    // Cleared first, so that nothing from an earlier exchange stays in a reused response.
    response = HttpResponse{};
    CollectingReceiver receiver(response, maxBodyBytes);
    return HttpTransfer(request, receiver);
}

int ResultCodeForStatus(long status) {
    // Every other status, 416 or 500 for example, gives HTTP_FAILED.
    if (status == 404) return HTTP_NOT_FOUND;
    if (status == 401) return HTTP_UNAUTHORIZED;
    return HTTP_FAILED;
}

QString DecodeBodyText(const char* data, size_t length) {
    // Text ends at the first zero byte; with none, the whole buffer is decoded.
    const char* end = std::find(data, data + length, '\0');
    return QString::fromUtf8(data, static_cast<qsizetype>(end - data));
}
