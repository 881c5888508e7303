/*
 * Checks the multipart bodies of the upgrade and restore posts against the exact form a camera's
 * uploader sends. Each check confirms the Content-Type and field count, then the parts' names,
 * file names and types. It then rebuilds the byte length the body must have had and compares it
 * with Content-Length. Bodies the server parsed without complaint are still refused when their
 * framing differs, for instance by extra part headers.
 */
#include "UploadForms.h"

#include <httplib.h>

namespace camsim {
namespace {

// Each form uses a fixed boundary, and CheckFraming requires the Content-Type to name it exactly.
const std::string kFirmwareBoundary = "---------------------------7da1a92410444";
const std::string kConfigBoundary = "---------------------------7da1a92410";
const std::string kNamedBoundary = "AsCg5y";

// Builds the bytes after the file content: the CRLF that ends the file part, a "send" part with an
// empty value, and the closing delimiter.
std::string SendFieldAndClose(const std::string& boundary) {
    return "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n--" +
           boundary + "--\r\n";
}

std::string PartHeader(const std::string& boundary, const std::string& name,
                       const std::string& fileName, const std::string& contentType) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + fileName + "\"\r\nContent-Type: " + contentType + "\r\n\r\n";
}

bool CheckFraming(const httplib::Request& request, const std::string& boundary,
                  size_t expectedParts, std::string& problem) {
    const std::string contentType = request.get_header_value("Content-Type");
    // The comparison is exact, so a quoted boundary, different case or extra parameter is refused.
    if (contentType != "multipart/form-data; boundary=" + boundary) {
        problem = "unexpected Content-Type: " + contentType;
        return false;
    }
    if (request.files.size() != expectedParts) {
        problem = "unexpected number of form fields: " + std::to_string(request.files.size());
        return false;
    }
    return true;
}

bool CheckLength(const httplib::Request& request, size_t expected, std::string& problem) {
    const std::string length = request.get_header_value("Content-Length");
    // A missing header reads as empty and never matches.
    if (length != std::to_string(expected)) {
        problem = "Content-Length " + length + " does not match the form (" +
                  std::to_string(expected) + ")";
        return false;
    }
    return true;
}

// The file part `name` and the empty "send" field; their bytes add up to the whole body.
bool CheckFileAndSend(const httplib::Request& request, const std::string& boundary,
                      const std::string& preamble, const std::string& fileName,
                      std::string& content, std::string& problem) {
    if (!CheckFraming(request, boundary, 2, problem)) return false;
    if (!request.has_file("file") || !request.has_file("send")) {
        problem = "fields \"file\" and \"send\" expected";
        return false;
    }
    const httplib::MultipartFormData file = request.get_file_value("file");
    const httplib::MultipartFormData send = request.get_file_value("send");
    // An empty fileName accepts any non-empty file name; otherwise the name must match exactly.
    if (file.content_type != "text/plain" || (!fileName.empty() && file.filename != fileName) ||
        file.filename.empty()) {
        problem = "unexpected file part: " + file.filename + " " + file.content_type;
        return false;
    }
    if (!send.content.empty() || !send.filename.empty()) {
        problem = "the \"send\" field must be empty";
        return false;
    }
    // The firmware form's preamble "action=upgrade\r\n" adds 16 bytes ahead of the first
    // delimiter, while the restore form has none.
    const size_t expected = preamble.size() +
                            PartHeader(boundary, "file", file.filename, "text/plain").size() +
                            file.content.size() + SendFieldAndClose(boundary).size();
    if (!CheckLength(request, expected, problem)) return false;
    content = file.content;
    return true;
}

}  // namespace

bool CheckFirmwareForm(const httplib::Request& request, std::string& content,
                       std::string& problem) {
    // Any file name is accepted for the firmware file.
    return CheckFileAndSend(request, kFirmwareBoundary, "action=upgrade\r\n", {}, content, problem);
}

bool CheckConfigForm(const httplib::Request& request, std::string& content, std::string& problem) {
    // The restore file must be named config.txt.
    return CheckFileAndSend(request, kConfigBoundary, {}, "config.txt", content, problem);
}

bool CheckNamedForm(const httplib::Request& request, const std::string& partName,
                    std::string& content, std::string& problem) {
    if (!CheckFraming(request, kNamedBoundary, 1, problem)) return false;
    if (partName.empty() || !request.has_file(partName)) {
        problem = "no field named after the file \"" + partName + "\"";
        return false;
    }
    const httplib::MultipartFormData part = request.get_file_value(partName);
    // The single part's file name must equal its field name, and its type must be
    // application/octet-stream.
    if (part.filename != partName || part.content_type != "application/octet-stream") {
        problem = "unexpected part: " + part.filename + " " + part.content_type;
        return false;
    }
    // This form has no "send" field, so only the CRLF before the closing delimiter follows the
    // content.
    const std::string trailer = "\r\n--" + kNamedBoundary + "--\r\n";
    const size_t expected =
        PartHeader(kNamedBoundary, partName, partName, "application/octet-stream").size() +
        part.content.size() + trailer.size();
    if (!CheckLength(request, expected, problem)) return false;
    content = part.content;
    return true;
}

}  // namespace camsim
