#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace camsim {

class CameraState;
class CgiRegistry;
class HttpAuth;
class SelfSignedCert;
struct Simulation;

// The web server of one camera: HTTP on its address and port, and HTTPS beside it when the
// camera's scheme is https. Every request goes through the faults, the registry and the camera's
// credentials. Stop and Start again to take a camera off the network and back (reboots).
class CameraHttpServer {
public:
    CameraHttpServer(CameraState& camera, Simulation& simulation, const CgiRegistry& registry,
                     const HttpAuth& auth, const SelfSignedCert* certificate,
                     const std::string& certFile, const std::string& keyFile);
    ~CameraHttpServer();

    // Binds the ports (records ports chosen by the system); false with a message on failure.
    bool Bind(std::string& error);
    void Start();
    void Stop();

private:
    std::unique_ptr<httplib::Server> MakeServer(bool secure);
    void Dispatch(const httplib::Request& request, httplib::Response& response);

    CameraState& camera_;
    Simulation& simulation_;
    const CgiRegistry& registry_;
    const HttpAuth& auth_;
    const SelfSignedCert* certificate_;
    std::string certFile_;
    std::string keyFile_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<httplib::Server> https_;
    std::thread httpThread_;
    std::thread httpsThread_;
};

}  // namespace camsim
