#include "services/semantic_version.h"

#include <QRegularExpression>

namespace veln {

namespace {

// The grammar of semver.org 2.0.0, anchored.
const QRegularExpression kPattern(QStringLiteral(
    "^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)"
    "(?:-((?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
    "(?:\\+([0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?$"));

bool isNumeric(const QString &identifier)
{
    for (const QChar c : identifier) {
        if (!c.isDigit())
            return false;
    }
    return !identifier.isEmpty();
}

std::strong_ordering compareIdentifiers(const QString &a, const QString &b)
{
    const bool aNumeric = isNumeric(a);
    const bool bNumeric = isNumeric(b);
    if (aNumeric && bNumeric) {
        // No leading zeros, so the longer digit string is the larger number (no overflow).
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return QString::compare(a, b) <=> 0;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // ASCII order, as the standard asks.
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    const QRegularExpressionMatch match = kPattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    bool ok[3] = {false, false, false};
    version.m_major = match.captured(1).toULongLong(&ok[0]);
    version.m_minor = match.captured(2).toULongLong(&ok[1]);
    version.m_patch = match.captured(3).toULongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt; // a number beyond 64 bits
    if (match.hasCaptured(4) && !match.captured(4).isEmpty())
        version.m_preRelease = match.captured(4).split(QLatin1Char('.'));
    version.m_build = match.captured(5);
    return version;
}

QString SemanticVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_preRelease.isEmpty())
        text += QLatin1Char('-') + m_preRelease.join(QLatin1Char('.'));
    if (!m_build.isEmpty())
        text += QLatin1Char('+') + m_build;
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion &other) const
{
    if (const auto order = m_major <=> other.m_major; order != 0)
        return order;
    if (const auto order = m_minor <=> other.m_minor; order != 0)
        return order;
    if (const auto order = m_patch <=> other.m_patch; order != 0)
        return order;
    // A release ranks above every pre-release of the same numbers.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty())
        return other.m_preRelease.size() == m_preRelease.size() ? std::strong_ordering::equal
               : m_preRelease.isEmpty()                         ? std::strong_ordering::greater
                                                                : std::strong_ordering::less;
    const qsizetype common = std::min(m_preRelease.size(), other.m_preRelease.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const auto order = compareIdentifiers(m_preRelease[i], other.m_preRelease[i]); order != 0)
            return order;
    }
    return m_preRelease.size() <=> other.m_preRelease.size();
}

} // namespace veln
