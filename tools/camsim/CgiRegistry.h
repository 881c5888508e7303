#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace camsim {

class CameraState;
struct Simulation;

struct CgiContext {
    CameraState& camera;
    Simulation& simulation;
    const httplib::Request& request;
    httplib::Response& response;
};

enum class Access { Public, Authenticated };

// Handlers per path. Several handlers may serve one path (for example one per "action"): each
// returns true when it answered the request; a request nobody answers gets 404. Families of CGIs
// register themselves with a Register...(CgiRegistry&) function of their own file.
class CgiRegistry {
public:
    using Handler = std::function<bool(CgiContext&)>;
    struct Entry {
        Access access;
        Handler handler;
    };

    void Add(const std::string& path, Access access, Handler handler);
    const std::vector<Entry>* Find(const std::string& path) const;

private:
    std::map<std::string, std::vector<Entry>> entries_;
};

}  // namespace camsim
