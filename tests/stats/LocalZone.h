#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tolvan::test {

// Sets the process's local time zone (TZ) for the life of the object and
// puts the earlier one back afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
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
