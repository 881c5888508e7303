/*
 * Keeps fault switches as name/value pairs in a multimap behind one mutex, so a name may carry
 * several values and threads can read and change the set concurrently.
 */
#include "FaultSet.h"

#include <cstdlib>

namespace camsim {

void FaultSet::Load(const std::vector<std::string>& faults) {
    for (const std::string& fault : faults) Set(fault);
}

void FaultSet::Set(const std::string& fault) {
    // Everything after the first '=' is the value: "delay=/a:5" stores name "delay", value "/a:5";
    // a bare name stores an empty value. A repeated name adds an entry rather than replacing one.
    const size_t equals = fault.find('=');
    std::lock_guard guard(lock_);
    if (equals == std::string::npos)
        entries_.emplace(fault, std::string());
    else
        entries_.emplace(fault.substr(0, equals), fault.substr(equals + 1));
}

void FaultSet::Clear(const std::string& name) {
    std::lock_guard guard(lock_);
    // Removes every value stored under the name.
    entries_.erase(name);
}

bool FaultSet::Has(const std::string& name) const {
    std::lock_guard guard(lock_);
    return entries_.count(name) > 0;
}

bool FaultSet::Has(const std::string& name, const std::string& value) const {
    // Compares on the copy Values returns, so the lock is not held here.
    for (const std::string& v : Values(name))
        if (v == value) return true;
    return false;
}

std::vector<std::string> FaultSet::Values(const std::string& name) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> values;
    auto [begin, end] = entries_.equal_range(name);
    for (auto it = begin; it != end; ++it) values.push_back(it->second);
    return values;
}

std::optional<int> FaultSet::NumberFor(const std::string& name, const std::string& path) const {
    for (const std::string& value : Values(name)) {
        // The last colon splits path from number, so a path may itself contain colons and must
        // match exactly; the first matching entry wins, and a non-numeric number gives 0.
        const size_t colon = value.rfind(':');
        if (colon != std::string::npos && value.compare(0, colon, path) == 0)
            return std::atoi(value.c_str() + colon + 1);
    }
    return std::nullopt;
}

}  // namespace camsim
