/*
 * Decides whether a request carries the camera's configured credentials and, when it does not,
 * fills in a 401 with a challenge. Check dispatches on the camera's auth kind to the Basic or the
 * Digest check. The Digest check compares against the nonce chosen when the HttpAuth is built,
 * which every challenge from that instance repeats.
 */
#include "HttpAuth.h"

#include <httplib.h>

#include <QByteArray>
#include <QRandomGenerator>

#include "DigestParameters.h"

namespace camsim {

HttpAuth::HttpAuth() {
    // 64 random bits from the system generator, written in hex.
    nonce_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16).toStdString();
}

bool HttpAuth::Check(const CameraConfig& camera, const httplib::Request& request,
                     httplib::Response& response) const {
    if (camera.auth == AuthKind::None) return true;
    const std::string header = request.get_header_value("Authorization");
    // Kinds other than Basic reach here only as Digest, since None has already returned.
    const bool accepted = camera.auth == AuthKind::Basic ? CheckBasic(camera, header)
                                                         : CheckDigest(camera, request, header);
    if (accepted) return true;
    response.status = 401;
    if (camera.auth == AuthKind::Basic) {
        response.set_header("WWW-Authenticate", std::string("Basic realm=\"") + REALM + "\"");
    } else {
        response.set_header("WWW-Authenticate", std::string("Digest realm=\"") + REALM +
                                                    "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
                                                    nonce_ + "\"");
    }
    response.set_content("401 Unauthorized\n", "text/plain");
    return false;
}

bool HttpAuth::CheckBasic(const CameraConfig& camera, const std::string& header) const {
    const std::string prefix = "Basic ";
    // The scheme word is matched case-sensitively, and the decoded text must equal "user:password"
    // exactly.
    if (header.compare(0, prefix.size(), prefix) != 0) return false;
    const QByteArray decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(header.substr(prefix.size())));
    return decoded.toStdString() == camera.user + ":" + camera.password;
}

bool HttpAuth::CheckDigest(const CameraConfig& camera, const httplib::Request& request,
                           const std::string& header) const {
    if (header.compare(0, 7, "Digest ") != 0) return false;
    auto fields = DigestParameters(header);
    // Missing fields read as empty strings, since operator[] inserts them.
    if (fields["username"] != camera.user || fields["realm"] != REALM || fields["nonce"] != nonce_)
        return false;
    const std::string uri = fields["uri"];
    // The uri only has to begin with the request path, so a uri with a query string after the path
    // still matches.
    if (uri.compare(0, request.path.size(), request.path) != 0) return false;
    const std::string ha1 = DigestMd5Hex(camera.user + ":" + REALM + ":" + camera.password);
    const std::string ha2 = DigestMd5Hex(request.method + ":" + uri);
    std::string expected;
    // With qop "auth" the expected value hashes HA1:nonce:nc:cnonce:auth:HA2; without it,
    // HA1:nonce:HA2.
    if (fields["qop"] == "auth")
        expected = DigestMd5Hex(ha1 + ":" + nonce_ + ":" + fields["nc"] + ":" + fields["cnonce"] +
                          ":auth:" + ha2);
    else
        expected = DigestMd5Hex(ha1 + ":" + nonce_ + ":" + ha2);
    return fields["response"] == expected;
}

}  // namespace camsim
