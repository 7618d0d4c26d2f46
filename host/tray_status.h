#pragma once

#include <QString>

#include <optional>

namespace veln {

// What the tray icon shows. Raw values are the channel's texts, matched exactly.
enum class TrayStatus { Connected, Disconnected };

inline std::optional<TrayStatus> trayStatusFromRaw(const QString &raw)
{
    if (raw == QLatin1String("connected"))
        return TrayStatus::Connected;
    if (raw == QLatin1String("disconnected"))
        return TrayStatus::Disconnected;
    return std::nullopt;
}

inline QString trayStatusRaw(TrayStatus status)
{
    return status == TrayStatus::Connected ? QStringLiteral("connected") : QStringLiteral("disconnected");
}

} // namespace veln
