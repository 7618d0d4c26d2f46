#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace veln {

// A version in semantic-versioning form, MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], ordered the way
// semver.org orders precedence: numbers first, then a pre-release sorts below its release
// (1.2.0-beta.2 < 1.2.0), pre-release identifiers compared one by one (numeric ones as numbers and
// below alphanumeric ones, a shorter list below a longer one that starts the same). Build metadata
// is kept but plays no part in the order, so 1.0.0+a and 1.0.0+b are equal.
class SemanticVersion
{
public:
    // Strict form only (no leading "v", no missing parts, no leading zeros in numbers), so that a
    // document with a typo is noticed as unreadable rather than compared in some guessed way.
    static std::optional<SemanticVersion> parse(const QString &text);

    quint64 major() const { return m_major; }
    quint64 minor() const { return m_minor; }
    quint64 patch() const { return m_patch; }
    const QStringList &preRelease() const { return m_preRelease; }
    const QString &build() const { return m_build; }
    QString toString() const;

    std::strong_ordering operator<=>(const SemanticVersion &other) const;
    bool operator==(const SemanticVersion &other) const { return (*this <=> other) == 0; }

private:
    SemanticVersion() = default;

    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    QStringList m_preRelease;
    QString m_build;
};

} // namespace veln
