#pragma once

#include <QByteArray>
#include <QString>

namespace veln::dev {

// Random values and one-way digests for tokens, codes and keys.
class DevSecrets
{
public:
    // `bytes` random bytes from the system generator, base64url without padding, after `prefix`.
    static QString randomToken(const QString &prefix, int bytes = 32);
    static QByteArray randomBytes(int bytes);
    // A decimal code of `digits` digits, leading zeros kept.
    static QString randomDigits(int digits);
    // Hex SHA-256: tokens are stored only in this form.
    static QString digest(const QString &secret);
    // Compares without stopping at the first difference.
    static bool equalConstantTime(const QByteArray &a, const QByteArray &b);
};

} // namespace veln::dev
