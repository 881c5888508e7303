#pragma once

#include <map>
#include <string>

// Server side of Digest (MD5), shared by the simulator and the test server.

// The name=value pairs of a Digest Authorization header after its scheme word; quotes removed.
std::map<std::string, std::string> DigestParameters(const std::string& header);
// Lowercase hex MD5 of `text`.
std::string DigestMd5Hex(const std::string& text);
