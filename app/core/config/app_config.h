#pragma once

#include "platform/vpn_backend.h"
#include "utils/errors.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace veln {

class ConfigError : public VelnError
{
public:
    using VelnError::VelnError;
};

// The values each deployment supplies. One JSON document: compiled-in defaults, overridden
// key by key by a file (VELN_CONFIG, else config.json in the user's config folder).
// Nothing secret is compiled in that a deployment could not replace.
struct AppConfig
{
    QUrl backendOrigin;                            // "backendUrl": https origin; the client appends "/backend"
    QUrl ipInfoUrl;                                // "ipInfoUrl": origin of the IP-information service
    QUrl siteUrl;                                  // "siteUrl": product web site, base of the invite link
    QString supportEmail;                          // "supportEmail"
    QString keychainService;                       // "keychainService": service name of secure-store entries
    QStringList extraCaCertificates;               // "extraCaCertificates": PEM files trusted besides the system's
    VpnBackend vpnBackend = VpnBackend::Automatic; // "vpn.backend": auto | networkmanager | vici
    QString viciSocket;                            // "vpn.viciSocket": charon's VICI socket
    QString vpnCaCertificate;     // "vpn.caCertificate": PEM file the VPN server chains to (else system CAs)
    int vpnInitiateTimeoutMs = 0; // "vpn.initiateTimeoutMs": 0 = charon decides (retransmits)
    int vpnDpdDelaySeconds = 30;  // "vpn.dpdDelaySeconds": dead-peer checks of an idle tunnel; 0 = none
    QUrl versionSourceUrl;        // "versionSourceUrl": empty = no update information
    QString dataDirectory;        // "dataDirectory": empty = the platform's app data folder

    // Which servers the server list may send an ICMP echo to ("serverPing.targets"): "any"
    // (production), "loopback" (127.0.0.0/8 and ::1 only, names are not even resolved: the
    // development backend's configuration, so that a development catalogue never makes the app
    // send probes or look-ups off the machine) or "none" (every server's ping is unknown).
    enum class PingTargets { Any, Loopback, None };
    PingTargets serverPingTargets = PingTargets::Any;

    struct Google
    {
        QString clientId;
        QString clientSecret; // installed-app clients have one; it is not a secret there
        QUrl authorizationEndpoint;
        QUrl tokenEndpoint;
        int signInTimeoutSeconds = 300;
    } google;

    struct Analytics
    {
        QString apiKey; // the analytics application's options, per build
        QString appId;
        QString messagingSenderId;
        QString projectId;
        QString storageBucket;
        QString iosClientId;
        QString iosBundleId;
        QUrl measurementUrl; // GA4 Measurement Protocol collector; empty = log only
        QString measurementId;
        QString apiSecret;
        QUrl crashEnvelopeUrl; // Sentry envelope endpoint ".../api/<project>/envelope/"; empty = log only
        QString crashPublicKey;
        QString environment; // reported with errors; the build's (VELN_ENVIRONMENT) unless set
        bool enabled = true; // false (or VELN_ANALYTICS=off, DO_NOT_TRACK=1): nothing is sent
    } analytics;

    static QJsonObject defaults();
    // Throws ConfigError naming the offending field.
    static AppConfig fromJson(const QJsonObject &json);
    // Defaults merged with the override file; throws ConfigError for an unreadable file or a bad field.
    static AppConfig load();
    static QString overrideFilePath();
    // Whether the environment asks for no analytics or error reports: VELN_ANALYTICS set to
    // "0", "off", "false" or "no", or DO_NOT_TRACK set to anything but "0".
    static bool reportingRefusedByEnvironment();
};

// Merges `overrides` into `base`, recursing into nested objects.
QJsonObject mergeJson(QJsonObject base, const QJsonObject &overrides);

} // namespace veln
