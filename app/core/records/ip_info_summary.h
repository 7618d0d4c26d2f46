#pragma once

#include "records/ip_info_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The three facts the security warning shows of the current connection, by readable names
// rather than the IP service's wire keys.
struct IpInfoSummary
{
    Q_GADGET
    QML_VALUE_TYPE(ipInfoSummary)
    Q_PROPERTY(bool isValid MEMBER isValid CONSTANT)
    Q_PROPERTY(QString location MEMBER location CONSTANT)
    Q_PROPERTY(QString ipAddress MEMBER ipAddress CONSTANT)
    Q_PROPERTY(QString isp MEMBER isp CONSTANT)

public:
    bool isValid = false;
    QString location;
    QString ipAddress;
    QString isp;

    static IpInfoSummary of(const IpInfoModel &info) { return {true, info.location, info.ipAddress, info.isp}; }

    bool operator==(const IpInfoSummary &) const = default;
};

} // namespace veln
