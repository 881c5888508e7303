#pragma once

#include <httplib.h>

#include <string>

// Splits a multipart/form-data body into its parts, as a camera's CGI would read the form.
// A preamble before the first delimiter is skipped. Returns no parts when the Content-Type
// carries no boundary or the body holds no delimiter.
httplib::MultipartFormDataMap ParseMultipartForm(const std::string& contentType,
                                                 const std::string& body);
