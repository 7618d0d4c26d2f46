#include "records/registration_source.h"

#include <array>

namespace veln {

namespace {
constexpr std::array kAll{RegistrationSource::Apple, RegistrationSource::Google, RegistrationSource::Application};
}

QString wireValue(RegistrationSource source)
{
    switch (source) {
    case RegistrationSource::Apple:
        return QStringLiteral("APPLE");
    case RegistrationSource::Google:
        return QStringLiteral("GOOGLE");
    case RegistrationSource::Application:
        return QStringLiteral("APPLICATION");
    }
    return QString();
}

std::optional<RegistrationSource> registrationSourceFromWire(const QString &value)
{
    for (RegistrationSource source : kAll) {
        if (wireValue(source) == value)
            return source;
    }
    return std::nullopt;
}

QString toString(RegistrationSource source)
{
    switch (source) {
    case RegistrationSource::Apple:
        return QStringLiteral("RegistrationSource.apple");
    case RegistrationSource::Google:
        return QStringLiteral("RegistrationSource.google");
    case RegistrationSource::Application:
        return QStringLiteral("RegistrationSource.application");
    }
    return QString();
}

} // namespace veln
