#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Free space of the volume that holds a folder; empty when the query fails.
class IDiskSpace {
public:
    virtual ~IDiskSpace() = default;
    virtual std::optional<uint64_t> FreeBytes(const QString& folder) = 0;
};

IDiskSpace& SystemDiskSpace();
