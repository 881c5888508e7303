/*
 * Parses a multipart/form-data body by hand. ParseMultipartForm takes the boundary from the
 * Content-Type and walks the body from one delimiter to the next. It hands each part's text to
 * ParsePart, which splits the headers from the content and reads the field name, file name and
 * type. HeaderParameter serves both the boundary lookup and the Content-Disposition parameters.
 */
#include "support/MultipartForm.h"

#include <strings.h>

namespace {

// The value of `key="..."` (or key=token) in a header value; empty when absent.
std::string HeaderParameter(const std::string& value, const std::string& key) {
    size_t at = 0;
    while ((at = value.find(key + "=", at)) != std::string::npos) {
        // A match counts only at the start or after a space or semicolon, so a search for name=
        // skips the tail of filename=.
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == ';') break;
        at += key.size();
    }
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    if (at < value.size() && value[at] == '"') {
        const size_t close = value.find('"', at + 1);
        return value.substr(at + 1,
                            close == std::string::npos ? std::string::npos : close - at - 1);
    }
    // A bare token runs to the next semicolon. When there is none, npos minus at still exceeds the
    // rest, so substr takes everything left.
    return value.substr(at, value.find(';', at) - at);
}

httplib::MultipartFormData ParsePart(const std::string& part) {
    httplib::MultipartFormData field;
    const size_t headersEnd = part.find("\r\n\r\n");
    const std::string headers = part.substr(0, headersEnd);
    // A part without the blank line is all headers and has empty content.
    field.content = headersEnd == std::string::npos ? std::string() : part.substr(headersEnd + 4);
    size_t lineStart = 0;
    while (lineStart < headers.size()) {
        size_t lineEnd = headers.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = headers.size();
        const std::string line = headers.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = line.substr(0, colon);
            const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
            if (strcasecmp(name.c_str(), "Content-Disposition") == 0) {
                field.name = HeaderParameter(value, "name");
                field.filename = HeaderParameter(value, "filename");
            } else if (strcasecmp(name.c_str(), "Content-Type") == 0) {
                field.content_type = value;
            }
        }
        // Adding 2 skips the CRLF; after the last line, lineStart passes the end and the loop
        // stops.
        lineStart = lineEnd + 2;
    }
    return field;
}

}  // namespace

httplib::MultipartFormDataMap ParseMultipartForm(const std::string& contentType,
                                                 const std::string& body) {
    httplib::MultipartFormDataMap parts;
    const std::string boundary = HeaderParameter(contentType, "boundary");
    if (boundary.empty()) return parts;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        // Two dashes right after a delimiter mark the closing one, so parsing ends there.
        if (body.compare(at, 2, "--") == 0) break;  // the closing delimiter
        if (body.compare(at, 2, "\r\n") == 0) at += 2;
        // The CRLF before the next delimiter belongs to that delimiter, not to this part's
        // content.
        const size_t next = body.find("\r\n" + delimiter, at);
        if (next == std::string::npos) break;
        httplib::MultipartFormData field = ParsePart(body.substr(at, next - at));
        // Keyed by the name from Content-Disposition; a part without one gets an empty key.
        parts.emplace(field.name, std::move(field));
        // Points at the next delimiter itself, past its CRLF, so the next pass steps over it.
        at = next + 2;
    }
    return parts;
}
