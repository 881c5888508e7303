/*
 * Parses the name=value list of an HTTP Digest header into a map, and hashes text to lowercase MD5
 * hex.
 */
#include "DigestParameters.h"

#include <QByteArray>
#include <QCryptographicHash>

std::map<std::string, std::string> DigestParameters(const std::string& header) {
    std::map<std::string, std::string> parameters;
    // Skips the scheme word; a header without a space yields an empty map.
    size_t at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        const size_t equals = header.find('=', at);
        if (equals == std::string::npos) break;
        const std::string name = header.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        // A quoted value runs to the next quote, with no escapes; an unclosed quote ends parsing,
        // keeping earlier pairs.
        if (at < header.size() && header[at] == '"') {
            const size_t close = header.find('"', at + 1);
            if (close == std::string::npos) break;
            value = header.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            const size_t comma = header.find(',', at);
            value = header.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            // comma may be npos, which ends the loop; for `Digest a="x", nc=1` the result is a=x,
            // nc=1.
            at = comma;
        }
        // A repeated name keeps its last value.
        parameters[name] = value;
    }
    return parameters;
}

std::string DigestMd5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}
