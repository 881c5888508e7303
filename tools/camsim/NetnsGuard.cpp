#include "NetnsGuard.h"

#include <unistd.h>

#include <string>

namespace camsim {
namespace {
std::string LinkTarget(const char* path) {
    char buffer[256];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}
}  // namespace

bool InPrivateNetworkNamespace() {
    const std::string own = LinkTarget("/proc/self/ns/net");
    const std::string machine = LinkTarget("/proc/1/ns/net");
    return !own.empty() && !machine.empty() && own != machine;
}

}  // namespace camsim
