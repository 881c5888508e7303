/*
 * Decides whether the process runs in a network namespace of its own. It first matches its
 * namespace file against the harness's named namespaces under /run/netns by device and inode, then
 * compares its namespace link with that of process 1. Any failure to read either source counts as
 * "not private", so the answer errs towards refusing discovery.
 */
#include "NetnsGuard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace camsim {
namespace {

std::string LinkTarget(const char* path) {
    char buffer[256];
    // readlink does not terminate the buffer, so the string is built from the returned length. An
    // error or an empty target gives an empty string, which the caller treats as unknown.
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Is our namespace one of the harness's named namespaces?
bool InHarnessNamespace() {
    struct stat own {};
    if (::stat("/proc/self/ns/net", &own) != 0) return false;
    DIR* dir = ::opendir("/run/netns");
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "fut", 3) != 0) continue;
        const std::string path = std::string("/run/netns/") + entry->d_name;
        struct stat named {};
        // Two paths name the same namespace exactly when their device and inode agree.
        if (::stat(path.c_str(), &named) == 0 && SameFile(own, named)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool InPrivateNetworkNamespace() {
    if (InHarnessNamespace()) return true;
    const std::string own = LinkTarget("/proc/self/ns/net");
    const std::string machine = LinkTarget("/proc/1/ns/net");
    // When either link cannot be read, the result is false rather than a guess.
    return !own.empty() && !machine.empty() && own != machine;
}

}  // namespace camsim
