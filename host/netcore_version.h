#pragma once

#include <cstdint>

// Version of a runtime folder named "netcore<major>.<minor>".
struct NetcoreVersion
{
    int32_t major;
    int32_t minor;

    NetcoreVersion() {}
    NetcoreVersion(int32_t major_, int32_t minor_) : major(major_), minor(minor_) {}

    bool operator<(const NetcoreVersion& other) const
    {
        if (major != other.major)
            return major < other.major;
        return minor < other.minor;
    }
};

// A runtime folder found in a listing: its version and its bare entry name.
template <typename String>
class NetcoreFolder
{
public:
    NetcoreFolder(const NetcoreVersion& version, const String& name)
        : m_version(version), m_name(name)
    {
    }

    const NetcoreVersion& version() const { return m_version; }
    const String& name() const { return m_name; }

    bool operator<(const NetcoreFolder& other) const { return m_version < other.m_version; }

private:
    NetcoreVersion m_version;
    String m_name;
};
