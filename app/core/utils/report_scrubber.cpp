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
    static const QRegularExpression pair(
        QStringLiteral("\\b([A-Za-z_]*(password|passwd|secret|token|code|key|authorization)[A-Za-z_]*)(\"?\\s*[:=]\\s*\"?)[^\\s\"&,;]+"),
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
    text.replace(opaque, QStringLiteral("[redacted]"));
    text.replace(digits, QStringLiteral("[number]"));
    return text;
}

} // namespace veln
