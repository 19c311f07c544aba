#pragma once

#include "support/ScopedEnv.h"

#include <ctime>
#include <optional>

namespace tolvan::test {

// Puts the process into another local time zone (TZ: a zone name such as
// "Europe/Berlin", or a POSIX rule such as "IST-5:30", which needs no
// zoneinfo files) for the life of the object, and back afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : m_zone(std::in_place, "TZ", QByteArray(zone))
    {
        tzset();
    }
    ~LocalZone()
    {
        m_zone.reset();
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<ScopedEnv> m_zone;
};

} // namespace tolvan::test
