#pragma once

#include <string>

namespace httplib {
struct Request;
}

namespace camsim {

// Checks of the multipart posts a camera receives during an upgrade. The HTTP server has already
// split the form into its parts; these checks add what a camera insists on: the exact
// Content-Type and boundary, exactly the expected fields, and a Content-Length that only the
// exact body (preamble, part headers, delimiters, trailer) adds up to. On success `content` holds
// the file part's bytes; otherwise `problem` says what was wrong.

// The standard upgrade CGI: "action=upgrade" preamble, fields "file" (text/plain) and "send".
bool CheckFirmwareForm(const httplib::Request& request, std::string& content, std::string& problem);
// The speed-dome upgrade CGI: one field named `partName` with the same file name.
bool CheckNamedForm(const httplib::Request& request, const std::string& partName,
                    std::string& content, std::string& problem);
// The configuration restore: fields "file" (config.txt) and "send".
bool CheckConfigForm(const httplib::Request& request, std::string& content, std::string& problem);

}  // namespace camsim
