/*
 * Builds a Digest Authorization value from a WWW-Authenticate challenge. The challenge is parsed
 * into lower-cased parameters, and the MD5 algorithm and "auth" qop are checked. It then hashes
 * HA1 = MD5(user:realm:password) and HA2 = MD5(method:uri), and the response over them, all as
 * lower-case hex. Those values are joined with quoted fields.
 */
#include "net/DigestAuthorization.h"

#include <QCryptographicHash>
#include <QList>
#include <map>

namespace {

QByteArray Md5Hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The auth-params of a challenge after its scheme word: name (lower case) to value, quoted
// strings unquoted.
std::map<QByteArray, QByteArray> ChallengeParameters(const QByteArray& challenge) {
    std::map<QByteArray, QByteArray> parameters;
    const QByteArray text = challenge.trimmed();
    // Parsing starts at the first space, past the scheme word; a challenge with no space yields no
    // parameters.
    qsizetype at = text.indexOf(' ');
    while (at >= 0 && at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        const qsizetype equals = text.indexOf('=', at);
        // A trailing piece without '=' ends parsing.
        if (equals < 0) break;
        const QByteArray name = text.mid(at, equals - at).trimmed().toLower();
        QByteArray value;
        at = equals + 1;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                // A backslash takes the next byte literally, so an escaped quote stays inside the
                // value.
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                value += text[at];
            }
            // Steps over the closing quote; the outer loop then skips the comma and spaces after
            // it.
            ++at;
        } else {
            const qsizetype comma = text.indexOf(',', at);
            value = text.mid(at, comma < 0 ? -1 : comma - at).trimmed();
            // With no later comma `at` becomes -1, which ends the outer loop.
            at = comma;
        }
        // A repeated name keeps its last value.
        parameters[name] = value;
    }
    return parameters;
}

QByteArray Quoted(const QByteArray& value) {
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

bool OffersAuthQop(const QByteArray& qopList) {
    for (const QByteArray& qop : qopList.split(','))
        if (qop.trimmed().toLower() == "auth") return true;
    return false;
}

}  // namespace

QByteArray DigestAuthorization(const QByteArray& challenge, const QString& userName,
                               const QString& password, const QByteArray& method,
                               const QByteArray& uri, const QByteArray& clientNonce) {
    std::map<QByteArray, QByteArray> parameters = ChallengeParameters(challenge);
    const QByteArray algorithm = parameters["algorithm"];
    // An absent algorithm counts as MD5; any other name, compared case-insensitively, gives an
    // empty result.
    if (!algorithm.isEmpty() && algorithm.toLower() != "md5") return {};
    // Without qop the older form MD5(HA1:nonce:HA2) is used and no nc or cnonce is sent.
    const bool hasQop = parameters.count("qop") > 0;
    if (hasQop && !OffersAuthQop(parameters["qop"])) return {};

    const QByteArray user = userName.toUtf8();
    const QByteArray& realm = parameters["realm"];
    const QByteArray& nonce = parameters["nonce"];
    const QByteArray ha1 = Md5Hex(user + ':' + realm + ':' + password.toUtf8());
    const QByteArray ha2 = Md5Hex(method + ':' + uri);
    // Each header built here answers its challenge once, so the nonce count is fixed at 1.
    const QByteArray count = "00000001";
    const QByteArray response =
        hasQop ? Md5Hex(ha1 + ':' + nonce + ':' + count + ':' + clientNonce + ":auth:" + ha2)
               : Md5Hex(ha1 + ':' + nonce + ':' + ha2);

    QByteArray header = "Digest username=" + Quoted(user) + ", realm=" + Quoted(realm) +
                        ", nonce=" + Quoted(nonce) + ", uri=" + Quoted(uri) +
                        ", response=" + Quoted(response);
    // The algorithm is echoed unquoted, exactly as the challenge spelled it.
    if (!algorithm.isEmpty()) header += ", algorithm=" + algorithm;
    if (parameters.count("opaque")) header += ", opaque=" + Quoted(parameters["opaque"]);
    if (hasQop) header += ", qop=auth, nc=" + count + ", cnonce=" + Quoted(clientNonce);
    return header;
}
