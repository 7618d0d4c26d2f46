/*
 * Makes a certificate authority and a server certificate signed by it, by running openssl in a
 * temporary folder when the object is constructed. The keys and certificates stay there as files
 * and the accessors read them again on each call, so check isValid() first and keep the object
 * alive while caPath() is in use.
 */
#include "support/test_certificates.h"

#include <QFile>
#include <QProcess>

namespace veln::test {

namespace {

bool run(const QString &folder, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// An unreadable file gives empty bytes, from which the accessors build a null certificate or key.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::TestCertificates()
{
    const QString d = m_dir.path();
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return;
    extensions.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    // The order matters: the last command signs server.csr with the ca.crt and ca.key of the
    // first. && stops at the first failure, which leaves m_valid false.
    m_valid = run(d, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                      "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Veln Test CA"})
              && run(d, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                         "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
              && run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"});
}

QSslCertificate TestCertificates::ca() const
{
    return QSslCertificate(read(caPath()), QSsl::Pem);
}

QSslCertificate TestCertificates::serverCertificate() const
{
    return QSslCertificate(read(m_dir.filePath(QStringLiteral("server.crt"))), QSsl::Pem);
}

QSslKey TestCertificates::serverKey() const
{
    return QSslKey(read(m_dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
}

} // namespace veln::test
