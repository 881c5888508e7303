#pragma once

#include <string>

#include "FleetFile.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace camsim {

// Checks a request's Authorization header against the camera's credentials; on failure sets a
// 401 with the camera's challenge (Basic or Digest, MD5 with qop "auth").
class HttpAuth {
public:
    static constexpr const char* REALM = "camsim";

    HttpAuth();
    bool Check(const CameraConfig& camera, const httplib::Request& request,
               httplib::Response& response) const;

private:
    bool CheckBasic(const CameraConfig& camera, const std::string& header) const;
    bool CheckDigest(const CameraConfig& camera, const httplib::Request& request,
                     const std::string& header) const;

    std::string nonce_;
};

}  // namespace camsim
