#include "models/registration_source.h"

#include <array>

namespace veln {

namespace {
constexpr std::array kAll{RegistrationSource::apple, RegistrationSource::google, RegistrationSource::application};
}

QString wireValue(RegistrationSource source)
{
    switch (source) {
    case RegistrationSource::apple: return QStringLiteral("APPLE");
    case RegistrationSource::google: return QStringLiteral("GOOGLE");
    case RegistrationSource::application: return QStringLiteral("APPLICATION");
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
    case RegistrationSource::apple: return QStringLiteral("RegistrationSource.apple");
    case RegistrationSource::google: return QStringLiteral("RegistrationSource.google");
    case RegistrationSource::application: return QStringLiteral("RegistrationSource.application");
    }
    return QString();
}

} // namespace veln
