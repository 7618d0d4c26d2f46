#include "utils/duration_format.h"

#include <cmath>

namespace veln {

QString DurationFormat::formatTime(std::chrono::microseconds span)
{
    using namespace std::chrono;
    const qint64 totalSeconds = std::max<qint64>(0, duration_cast<seconds>(span).count());
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 % 60;
    const qint64 secondsInMinute = totalSeconds % 60;
    const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(secondsInMinute);
}

QString DurationFormat::formatTime(double milliseconds) const
{
    if (!std::isfinite(milliseconds))
        milliseconds = 0;
    return formatTime(std::chrono::microseconds(qint64(milliseconds * 1000)));
}

} // namespace veln
