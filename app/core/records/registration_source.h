#pragma once

#include <QString>

#include <optional>

namespace veln {

// How an account was first registered; the wire values are the backend's.
enum class RegistrationSource { Apple, Google, Application };

QString wireValue(RegistrationSource source);
// Exact, case-sensitive match of the wire value; anything else is no source.
std::optional<RegistrationSource> registrationSourceFromWire(const QString &value);
// "RegistrationSource.google"
QString toString(RegistrationSource source);

} // namespace veln
