#include "support/TestHttpAuth.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <map>

namespace {

constexpr char kRealm[] = "FUT test";

std::string Md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The name=value pairs of a Digest Authorization header; quotes removed.
std::map<std::string, std::string> DigestParameters(const std::string& header) {
    std::map<std::string, std::string> parameters;
    size_t at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        const size_t equals = header.find('=', at);
        if (equals == std::string::npos) break;
        const std::string name = header.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        if (at < header.size() && header[at] == '"') {
            const size_t close = header.find('"', at + 1);
            if (close == std::string::npos) break;
            value = header.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            const size_t comma = header.find(',', at);
            value = header.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma;
        }
        parameters[name] = value;
    }
    return parameters;
}

bool DigestMatches(const std::string& header, const std::string& method, const std::string& user,
                   const std::string& password, const std::string& nonce) {
    auto parameters = DigestParameters(header);
    if (parameters["username"] != user || parameters["nonce"] != nonce ||
        parameters["realm"] != kRealm || parameters["qop"] != "auth")
        return false;
    const std::string ha1 = Md5Hex(user + ":" + kRealm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + parameters["uri"]);
    const std::string expected = Md5Hex(ha1 + ":" + nonce + ":" + parameters["nc"] + ":" +
                                        parameters["cnonce"] + ":auth:" + ha2);
    return parameters["response"] == expected;
}

}  // namespace

std::string AuthChallenge(Route::Auth auth, const std::string& nonce) {
    if (auth == Route::Auth::Basic) return std::string("Basic realm=\"") + kRealm + "\"";
    return std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
           nonce + "\"";
}

bool AuthorizationMatches(Route::Auth auth, const std::string& authorization,
                          const std::string& method, const std::string& user,
                          const std::string& password, const std::string& nonce) {
    if (auth == Route::Auth::Basic) {
        const std::string prefix = "Basic ";
        if (authorization.rfind(prefix, 0) != 0) return false;
        const QByteArray decoded =
            QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(prefix.size())));
        return decoded.toStdString() == user + ":" + password;
    }
    if (authorization.rfind("Digest ", 0) != 0) return false;
    return DigestMatches(authorization, method, user, password, nonce);
}
