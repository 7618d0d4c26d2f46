#pragma once

#include "platform/analytics_backend.h"

#include <QString>

namespace veln {

// The analytics collector's rules for event names, parameter names and values (GA4 Measurement
// Protocol), kept in this one place. An event that breaks a naming or count rule is refused
// (the collector would drop it silently); a text value that is too long is cut, as the
// collector would cut it, but on a character boundary so that the text stays valid.
class MeasurementProtocolRules
{
public:
    static constexpr int kMaxNameLength = 40;
    static constexpr int kMaxParameters = 25;
    static constexpr int kMaxValueLength = 100;

    // Parameters the sender adds to every event itself; an event may not bring its own.
    static inline const QString kSessionId = QStringLiteral("session_id");
    static inline const QString kEngagementTime = QStringLiteral("engagement_time_msec");

    // The event's parameters as they may be sent, values cut where needed; throws VelnError
    // naming the rule an event name or parameter breaks. `reservedSlots` parameters are kept
    // free for the ones the sender adds.
    static EventParameters apply(const QString &eventName, const EventParameters &parameters, int reservedSlots = 0);

    // Empty when `name` may be used as an event name, else why not.
    static QString eventNameProblem(const QString &name);
    // Empty when `name` may be used as a parameter name, else why not.
    static QString parameterNameProblem(const QString &name);
    // At most kMaxValueLength UTF-16 units, cut before a whole character (never inside a
    // surrogate pair or between a letter and its combining marks).
    static QString clip(const QString &value);
};

} // namespace veln
