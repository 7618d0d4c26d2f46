#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace veln::test {

// A throwaway CA and a server certificate for 127.0.0.1 / localhost, made with the openssl
// command in a temporary folder, so tests run real TLS that the client verifies.
class TestCertificates
{
public:
    TestCertificates();

    bool isValid() const { return m_valid; }
    QString caPath() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QSslCertificate ca() const;
    QSslCertificate serverCertificate() const;
    QSslKey serverKey() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

} // namespace veln::test
