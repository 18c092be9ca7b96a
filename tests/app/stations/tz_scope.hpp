#pragma once

// Sets the process's time zone for the life of the object.

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace qovtest {

class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) : old(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope() {
        if (had) qputenv("TZ", old);
        else qunsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    QByteArray old;
    bool had;
};

} // namespace qovtest
