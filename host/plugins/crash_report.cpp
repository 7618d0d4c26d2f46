#include "plugins/crash_report.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <csignal>
#include <cstring>

namespace veln {

namespace {

QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

// One line of backtrace_symbols_fd: "/path/module(symbol+0x1f)[0x7f12…]",
// "/path/module(+0x1234)[0x…]" or "[0x…]".
std::optional<StackTrace::Frame> parseFrame(const QString &line)
{
    static const QRegularExpression shape(
        QStringLiteral("^(?:(.*?)\\((.*?)(?:\\+(0x[0-9a-fA-F]+))?\\)\\s*)?\\[(0x[0-9a-fA-F]+)\\]$"));
    const QRegularExpressionMatch match = shape.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    StackTrace::Frame frame;
    bool ok = false;
    frame.instructionAddress = match.captured(4).mid(2).toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    frame.module = QFileInfo(match.captured(1)).fileName();
    const QString symbol = match.captured(2);
    frame.function = StackTrace::demangle(symbol.toUtf8().constData());
    // Without a symbol the offset is from the module's load address, which gives that address.
    if (symbol.isEmpty() && !match.captured(3).isEmpty()) {
        const quint64 offset = match.captured(3).mid(2).toULongLong(&ok, 16);
        if (ok && offset <= frame.instructionAddress)
            frame.imageAddress = frame.instructionAddress - offset;
    }
    return frame;
}

} // namespace

std::optional<ErrorReport> CrashReport::parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("veln-crash-report "))
        return std::nullopt;

    ErrorReport report;
    report.fatal = true;
    report.handled = false;
    report.mechanism = QStringLiteral("signalhandler");
    QString exceptionType;
    QString exceptionText;
    QList<StackTrace::Frame> frames;
    bool inFrames = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.isEmpty() || line == QLatin1String("end"))
            continue;
        if (inFrames) {
            if (const auto frame = parseFrame(line))
                frames.append(*frame);
            continue;
        }
        if (line == QLatin1String("frames:")) {
            inFrames = true;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == QLatin1String("version"))
            report.appVersion = value;
        else if (key == QLatin1String("os-name"))
            report.osName = value;
        else if (key == QLatin1String("os-version"))
            report.osVersion = value;
        else if (key == QLatin1String("kernel"))
            report.kernelVersion = value.section(QLatin1Char(' '), 1);
        else if (key == QLatin1String("signal"))
            report.signal = value.toInt();
        else if (key == QLatin1String("time-ms"))
            report.occurredAt = QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
        else if (key == QLatin1String("exception-type"))
            exceptionType = StackTrace::demangle(value.toUtf8().constData());
        else if (key == QLatin1String("exception-text"))
            exceptionText = value;
    }
    if (report.signal == 0)
        return std::nullopt;

    if (!exceptionType.isEmpty()) {
        // An uncaught exception: it, not the abort() that std::terminate ends with, is the failure.
        report.type = exceptionType;
        report.value = exceptionText;
        report.mechanism = QStringLiteral("terminate");
        report.signal = 0;
    } else {
        report.type = signalName(report.signal);
        report.value = QString::fromLocal8Bit(strsignal(report.signal));
    }
    report.reason = QStringLiteral("The application crashed");
    report.stackTrace = StackTrace(frames);
    return report;
}

} // namespace veln
