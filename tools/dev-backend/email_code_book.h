#pragma once

#include <QHash>
#include <QString>

namespace veln::dev {

// One-time sign-in codes, one live code per e-mail address. A new request replaces the old code;
// a code is good for one sign-in, for ten minutes and for five wrong guesses.
class EmailCodeBook
{
public:
    enum class Check { Accepted, Wrong, Expired, Missing, TooManyAttempts };

    static constexpr qint64 lifetimeMs = 10 * 60 * 1000;
    static constexpr int maxWrongAttempts = 5;

    // Issues a code for `email` (normalised by the caller): `fixedCode` when set, else six random digits.
    QString issue(const QString &email, qint64 nowMs, const QString &fixedCode);
    Check verify(const QString &email, const QString &code, qint64 nowMs);
    // The live code for `email`, for tests; empty when none.
    QString currentCode(const QString &email) const;

private:
    struct Entry
    {
        QString code;
        qint64 expiresAtMs = 0;
        int wrongAttempts = 0;
    };
    QHash<QString, Entry> m_codes;
};

} // namespace veln::dev
