/*
 * Keeps, per path, handlers in the order they were added; Find returns that list, or null for
 * unknown paths.
 */
#include "CgiRegistry.h"

namespace camsim {

void CgiRegistry::Add(const std::string& path, Access access, Handler handler) {
    entries_[path].push_back({access, std::move(handler)});
}

const std::vector<CgiRegistry::Entry>* CgiRegistry::Find(const std::string& path) const {
    auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace camsim
