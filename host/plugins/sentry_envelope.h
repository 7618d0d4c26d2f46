#pragma once

#include "platform/error_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace veln {

// One error report as a Sentry envelope: an envelope header (event id, DSN, SDK, time sent),
// one "event" item header with the payload's length, and the event itself, newline-separated.
class SentryEnvelope
{
public:
    struct Options
    {
        QString dsn;         // "https://<public key>@<host>/<project id>"
        QString environment; // "production", "development", ...
        QString release;     // "veln-vpn@1.0.0"
    };

    static QString sdkName() { return QStringLiteral("veln-vpn.native"); }

    // The DSN of an envelope endpoint "https://host/api/<project>/envelope/" and its public key;
    // empty when the URL does not have that form.
    static QString dsnFor(const QUrl &envelopeUrl, const QString &publicKey);

    // `eventId` is 32 lower-case hex digits; `sentAt` is when the envelope leaves.
    static QByteArray build(const ErrorReport &report, const Options &options, const QString &eventId,
                            const QDateTime &sentAt);
};

} // namespace veln
