#include "plugins/sentry_envelope.h"

#include "utils/ordered_json.h"
#include "utils/report_scrubber.h"

#include <QCborArray>
#include <QCborMap>
#include <QRegularExpression>
#include <QSysInfo>

namespace veln {

namespace {

QString rfc3339(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString hex(quint64 address)
{
    return QStringLiteral("0x") + QString::number(address, 16);
}

// Our own code, as opposed to Qt's, the C++ runtime's or the C library's: the collector groups
// and highlights by these frames.
bool inApp(const QString &module)
{
    return module.startsWith(QLatin1String("libVeln")) || module == QLatin1String("veln-vpn");
}

QCborMap frameJson(const StackTrace::Frame &frame)
{
    QCborMap json;
    if (!frame.function.isEmpty())
        json.insert(QStringLiteral("function"), frame.function);
    if (!frame.module.isEmpty()) {
        json.insert(QStringLiteral("module"), frame.module);
        json.insert(QStringLiteral("package"), frame.module);
    }
    json.insert(QStringLiteral("instruction_addr"), hex(frame.instructionAddress));
    if (frame.imageAddress != 0)
        json.insert(QStringLiteral("image_addr"), hex(frame.imageAddress));
    json.insert(QStringLiteral("in_app"), inApp(frame.module));
    return json;
}

const char *signalName(int number)
{
    switch (number) {
    case 4:
        return "SIGILL";
    case 6:
        return "SIGABRT";
    case 7:
        return "SIGBUS";
    case 8:
        return "SIGFPE";
    case 11:
        return "SIGSEGV";
    default:
        return nullptr;
    }
}

} // namespace

QString SentryEnvelope::dsnFor(const QUrl &envelopeUrl, const QString &publicKey)
{
    static const QRegularExpression path(QStringLiteral("^(.*)/api/(\\d+)/envelope/?$"));
    const QRegularExpressionMatch match = path.match(envelopeUrl.path());
    if (!match.hasMatch() || publicKey.isEmpty() || envelopeUrl.host().isEmpty())
        return QString();
    QUrl dsn;
    dsn.setScheme(envelopeUrl.scheme());
    dsn.setUserName(publicKey);
    dsn.setHost(envelopeUrl.host());
    dsn.setPort(envelopeUrl.port());
    dsn.setPath(match.captured(1) + QLatin1Char('/') + match.captured(2));
    return dsn.toString(QUrl::FullyEncoded);
}

QByteArray SentryEnvelope::build(const ErrorReport &report, const Options &options, const QString &eventId,
                                 const QDateTime &sentAt)
{
    const QCborMap sdk{{QStringLiteral("name"), sdkName()},
                       {QStringLiteral("version"), QStringLiteral(VELN_APP_VERSION)}};

    QCborMap header;
    header.insert(QStringLiteral("event_id"), eventId);
    header.insert(QStringLiteral("dsn"), options.dsn);
    header.insert(QStringLiteral("sdk"), sdk);
    header.insert(QStringLiteral("sent_at"), rfc3339(sentAt));

    QCborMap mechanism;
    mechanism.insert(QStringLiteral("type"), report.mechanism);
    mechanism.insert(QStringLiteral("handled"), report.handled);
    if (report.signal != 0) {
        QCborMap signal{{QStringLiteral("number"), report.signal}};
        if (const char *name = signalName(report.signal))
            signal.insert(QStringLiteral("name"), QString::fromLatin1(name));
        mechanism.insert(QStringLiteral("meta"), QCborMap{{QStringLiteral("signal"), signal}});
    }

    // The collector wants the outermost call first and the failing frame last.
    QCborArray frames;
    const QList<StackTrace::Frame> innermostFirst = report.stackTrace.frames();
    for (auto it = innermostFirst.crbegin(); it != innermostFirst.crend(); ++it)
        frames.append(frameJson(*it));

    QCborMap exception;
    exception.insert(QStringLiteral("type"), report.type);
    exception.insert(QStringLiteral("value"), ReportScrubber::scrub(report.value));
    exception.insert(QStringLiteral("mechanism"), mechanism);
    if (!frames.isEmpty())
        // The addresses already point into their calls: the collector must not step back again.
        exception.insert(QStringLiteral("stacktrace"),
                         QCborMap{{QStringLiteral("frames"), frames},
                                  {QStringLiteral("instruction_addr_adjustment"), QStringLiteral("none")}});

    QCborMap os;
    os.insert(QStringLiteral("name"), report.osName.isEmpty() ? QSysInfo::productType() : report.osName);
    os.insert(QStringLiteral("version"), report.osVersion.isEmpty() ? QSysInfo::productVersion() : report.osVersion);
    os.insert(QStringLiteral("kernel_version"),
              report.kernelVersion.isEmpty() ? QSysInfo::kernelVersion() : report.kernelVersion);

    QCborMap event;
    event.insert(QStringLiteral("event_id"), eventId);
    event.insert(QStringLiteral("timestamp"), rfc3339(report.occurredAt.isValid() ? report.occurredAt : sentAt));
    event.insert(QStringLiteral("platform"), QStringLiteral("native"));
    event.insert(QStringLiteral("level"), report.fatal ? QStringLiteral("fatal") : QStringLiteral("error"));
    event.insert(QStringLiteral("release"),
                 report.appVersion.isEmpty() ? options.release : QStringLiteral("veln-vpn@") + report.appVersion);
    event.insert(QStringLiteral("environment"), options.environment);
    event.insert(QStringLiteral("sdk"), sdk);
    if (!report.reason.isEmpty())
        event.insert(QStringLiteral("message"),
                     QCborMap{{QStringLiteral("formatted"), ReportScrubber::scrub(report.reason)}});
    event.insert(QStringLiteral("exception"), QCborMap{{QStringLiteral("values"), QCborArray{exception}}});
    event.insert(QStringLiteral("contexts"), QCborMap{{QStringLiteral("os"), os}});

    const QByteArray payload = json::compact(event);
    QCborMap item;
    item.insert(QStringLiteral("type"), QStringLiteral("event"));
    item.insert(QStringLiteral("content_type"), QStringLiteral("application/json"));
    item.insert(QStringLiteral("length"), payload.size());
    return json::compact(header) + '\n' + json::compact(item) + '\n' + payload + '\n';
}

} // namespace veln
