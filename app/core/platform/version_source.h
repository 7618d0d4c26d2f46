#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace veln {

struct VersionInfo
{
    QString latestVersion;
    QUrl pageUrl;
    std::optional<QString> minimumVersion;
};

// Where the update checker learns of newer releases; nothing configured means no information.
class VersionSource
{
public:
    virtual ~VersionSource() = default;
    virtual QCoro::Task<std::optional<VersionInfo>> latest() = 0;
};

// The installed application's version.
class AppVersion
{
public:
    virtual ~AppVersion() = default;
    virtual QString version() const = 0;
};

} // namespace veln
