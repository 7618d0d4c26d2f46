#include "utils/report_scrubber.h"

#include <QDir>
#include <QRegularExpression>

namespace veln {

QString ReportScrubber::scrub(QString text)
{
    static const QRegularExpression email(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral("\\beyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]*\\.?[A-Za-z0-9_-]*"));
    static const QRegularExpression pair(QStringLiteral("\\b([A-Za-z_]*(password|passwd|secret|token|code|key|"
                                                        "authorization)[A-Za-z_]*)(\"?\\s*[:=]\\s*\"?)[^\\s\"&,;]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression opaque(QStringLiteral("\\b[A-Za-z0-9+/_-]{32,}={0,2}"));
    static const QRegularExpression digits(QStringLiteral("\\b\\d{6,}\\b"));

    const QString home = QDir::homePath();
    if (home.size() > 1)
        text.replace(home, QStringLiteral("~"));
    text.replace(bearer, QStringLiteral("\\1 [redacted]"));
    text.replace(jwt, QStringLiteral("[redacted]"));
    text.replace(email, QStringLiteral("[e-mail]"));
    text.replace(pair, QStringLiteral("\\1\\3[redacted]"));
    // Keys, hashes and tokens mix letters and digits; a long plain word is left alone.
    static const QRegularExpression digit(QStringLiteral("\\d"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch run = opaque.match(text, from);
        if (!run.hasMatch())
            break;
        const QString found = run.captured();
        if (found.contains(digit) && found.contains(letter)) {
            text.replace(run.capturedStart(), run.capturedLength(), QStringLiteral("[redacted]"));
            from = run.capturedStart() + 10;
        } else {
            from = run.capturedEnd();
        }
    }
    text.replace(digits, QStringLiteral("[number]"));
    return text;
}

QString ReportScrubber::scrubSecrets(QString text)
{
    // Every thread logs: each has its own compiled patterns.
    thread_local const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]+"),
                                                 QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression jwt(
        QStringLiteral("\\beyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]*\\.?[A-Za-z0-9_-]*"));
    thread_local const QRegularExpression pair(QStringLiteral(
                                                   "\\b([A-Za-z_]*(password|passwd|secret|token|code|key|authorization)"
                                                   "[A-Za-z_]*)(\"?\\s*[:=]\\s*\"?)[^\\s\"&,;]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Without "/": paths and D-Bus object paths stay readable.
    thread_local const QRegularExpression opaque(QStringLiteral("\\b[A-Za-z0-9+_-]{32,}={0,2}"));
    thread_local const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    thread_local const QRegularExpression digit(QStringLiteral("\\d"));
    thread_local const QRegularExpression letter(QStringLiteral("[A-Za-z]"));

    text.replace(bearer, QStringLiteral("\\1 [redacted]"));
    text.replace(jwt, QStringLiteral("[redacted]"));
    text.replace(pair, QStringLiteral("\\1\\3[redacted]"));
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch run = opaque.match(text, from);
        if (!run.hasMatch())
            break;
        const QString found = run.captured();
        if (found.contains(digit) && found.contains(letter) && !uuid.match(found).hasMatch()) {
            text.replace(run.capturedStart(), run.capturedLength(), QStringLiteral("[redacted]"));
            from = run.capturedStart() + 10;
        } else {
            from = run.capturedEnd();
        }
    }
    return text;
}

} // namespace veln
