#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tolvan::test {

// Puts the process into another local time zone for the life of the object.
// Written as a POSIX rule ("IST-5:30" is UTC+05:30), it needs no zoneinfo
// files; a zone that is not UTC makes a UTC/local mix-up show.
class LocalZone {
public:
    explicit LocalZone(const char* rule = "IST-5:30")
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace tolvan::test
