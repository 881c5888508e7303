#pragma once

#include <string>

#include "support/TestHttpServer.h"

// Server side of Basic and Digest (RFC 7616, MD5, qop "auth") for the test server.
std::string AuthChallenge(Route::Auth auth, const std::string& nonce);
bool AuthorizationMatches(Route::Auth auth, const std::string& authorization,
                          const std::string& method, const std::string& user,
                          const std::string& password, const std::string& nonce);
