#include "dev_secrets.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace veln::dev {

QByteArray DevSecrets::randomBytes(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        data[i] = char(generator->bounded(256));
    return data;
}

QString DevSecrets::randomToken(const QString &prefix, int bytes)
{
    return prefix
           + QString::fromLatin1(
               randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DevSecrets::randomDigits(int digits)
{
    QString code;
    for (int i = 0; i < digits; ++i)
        code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return code;
}

QString DevSecrets::digest(const QString &secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool DevSecrets::equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace veln::dev
