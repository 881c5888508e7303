#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

// Switches that make a camera misbehave, each "name" or "name=value". Known so far:
//   status=<path>:<code>   answer <path> with that HTTP status and no body
//   delay=<path>:<ms>      wait before answering <path>
//   endless=<path>         answer <path> with 200 and a body that does not end
//   trickle=<path>:<ms>    answer <path> with 200 and one byte of body every <ms>
//   omit-element=<name>    leave <name> out of the device description
//   silent=broadcast|ssdp  do not answer that search
//   flood=<count>          answer each search <count> times within two seconds (each SSDP
//                          answer with a LOCATION of its own)
//   spoof=<address>:<n>    flooded answers come from and name <n> other addresses from
//                          <address> on, in turn (forged sources; needs CAP_NET_ADMIN)
//   back-as=<mac>          after its first image, the description names this MAC address
// Other parts of the simulator add their own names; unknown names are kept and ignored.
class FaultSet {
public:
    void Load(const std::vector<std::string>& faults);
    void Set(const std::string& fault);
    void Clear(const std::string& name);
    bool Has(const std::string& name) const;
    bool Has(const std::string& name, const std::string& value) const;
    std::vector<std::string> Values(const std::string& name) const;
    // For "name=<path>:<number>" entries: the number given for `path`.
    std::optional<int> NumberFor(const std::string& name, const std::string& path) const;

private:
    mutable std::mutex lock_;
    std::multimap<std::string, std::string> entries_;
};

}  // namespace camsim
