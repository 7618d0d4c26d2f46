#include "dev_certificate_authority.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace veln::dev {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool DevCertificateAuthority::runOpenSsl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error =
            QStringLiteral("openssl %1 failed: %2%3")
                .arg(arguments.value(0), process.errorString(), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool DevCertificateAuthority::create(const QString &directory)
{
    m_directory = directory;
    if (!QDir().mkpath(directory)) {
        m_error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    const QDir dir(directory);
    QFile extensions(dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    extensions.write("basicConstraints = critical, CA:FALSE\n"
                     "keyUsage = critical, digitalSignature\n"
                     "extendedKeyUsage = serverAuth\n"
                     "subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost\n");
    extensions.close();

    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const bool made =
        runOpenSsl(
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
            + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                          QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                          QStringLiteral("-subj"), QStringLiteral("/O=Veln VPN development/CN=Veln development CA"),
                          QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE,pathlen:0"),
                          QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && runOpenSsl(QStringList{QStringLiteral("req")} + ec
                      + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                    QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                    QStringLiteral("/O=Veln VPN development/CN=localhost")})
        && runOpenSsl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                  QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                  QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                  QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
                                  QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")});
    for (const char *leftover : {"ca.key", "ca.srl", "server.csr", "server.ext"})
        QFile::remove(dir.filePath(QLatin1String(leftover)));
    if (!made)
        return false;

    m_caPath = dir.filePath(QStringLiteral("ca.pem"));
    m_ca = QSslCertificate(readAll(m_caPath), QSsl::Pem);
    m_certificate = QSslCertificate(readAll(dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    m_key = QSslKey(readAll(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    QFile::setPermissions(dir.filePath(QStringLiteral("server.key")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (m_ca.isNull() || m_certificate.isNull() || m_key.isNull()) {
        m_error = QStringLiteral("openssl wrote certificates that cannot be read back");
        return false;
    }
    return true;
}

} // namespace veln::dev
