/*
 * Server-side HTTP authentication for test routes. AuthChallenge builds the challenge value for
 * Basic or Digest, using a fixed realm and the caller's nonce. AuthorizationMatches checks a
 * client's Authorization header against one user and password. A Digest header is checked by
 * recomputing the expected MD5 response from its parameters.
 */
#include "support/TestHttpAuth.h"

#include <QByteArray>

#include "camsim/DigestParameters.h"

namespace {

constexpr char kRealm[] = "FUT test";

bool DigestMatches(const std::string& header, const std::string& method, const std::string& user,
                   const std::string& password, const std::string& nonce) {
    auto parameters = DigestParameters(header);
    // Realm and nonce must be the ones this side issued, and any qop other than auth fails.
    if (parameters["username"] != user || parameters["nonce"] != nonce ||
        parameters["realm"] != kRealm || parameters["qop"] != "auth")
        return false;
    const std::string ha1 = DigestMd5Hex(user + ":" + kRealm + ":" + password);
    const std::string ha2 = DigestMd5Hex(method + ":" + parameters["uri"]);
    // The expected response is MD5 of HA1:nonce:nc:cnonce:auth:HA2, with nc, cnonce and uri taken
    // as the client sent them.
    const std::string expected = DigestMd5Hex(ha1 + ":" + nonce + ":" + parameters["nc"] + ":" +
                                        parameters["cnonce"] + ":auth:" + ha2);
    return parameters["response"] == expected;
}

}  // namespace

std::string AuthChallenge(Route::Auth auth, const std::string& nonce) {
    // Any auth value other than Basic gets a Digest challenge.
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
        // The decoded text must equal user:password exactly, with no trimming or case folding.
        return decoded.toStdString() == user + ":" + password;
    }
    if (authorization.rfind("Digest ", 0) != 0) return false;
    return DigestMatches(authorization, method, user, password, nonce);
}
