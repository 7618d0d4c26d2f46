#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace veln::dev {

// A throwaway certificate authority and one server certificate for 127.0.0.1, ::1 and localhost,
// made with the openssl command. The CA's private key is deleted as soon as the server certificate
// is signed, so the CA can vouch for nothing else. Clients trust the CA's PEM file by configuration.
class DevCertificateAuthority
{
public:
    // Writes ca.pem, server.pem and server.key into `directory` (created if needed).
    bool create(const QString &directory);

    QString errorString() const { return m_error; }
    QString caCertificatePath() const { return m_caPath; }
    QSslCertificate caCertificate() const { return m_ca; }
    QSslCertificate serverCertificate() const { return m_certificate; }
    QSslKey serverKey() const { return m_key; }

private:
    bool runOpenSsl(const QStringList &arguments);

    QString m_directory;
    QString m_error;
    QString m_caPath;
    QSslCertificate m_ca;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace veln::dev
