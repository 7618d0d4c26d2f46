#include "email_code_book.h"

#include "dev_secrets.h"

namespace veln::dev {

QString EmailCodeBook::issue(const QString &email, qint64 nowMs, const QString &fixedCode)
{
    const QString code = fixedCode.isEmpty() ? DevSecrets::randomDigits(6) : fixedCode;
    m_codes.insert(email, Entry{code, nowMs + lifetimeMs, 0});
    return code;
}

EmailCodeBook::Check EmailCodeBook::verify(const QString &email, const QString &code, qint64 nowMs)
{
    const auto it = m_codes.find(email);
    if (it == m_codes.end())
        return Check::Missing;
    if (it->expiresAtMs <= nowMs) {
        m_codes.erase(it);
        return Check::Expired;
    }
    if (!DevSecrets::equalConstantTime(code.trimmed().toUtf8(), it->code.toUtf8())) {
        if (++it->wrongAttempts >= maxWrongAttempts) {
            m_codes.erase(it);
            return Check::TooManyAttempts;
        }
        return Check::Wrong;
    }
    m_codes.erase(it);
    return Check::Accepted;
}

QString EmailCodeBook::currentCode(const QString &email) const
{
    return m_codes.value(email).code;
}

} // namespace veln::dev
