#include "config/app_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace veln {

namespace {

[[noreturn]] void bad(const QString &field, const QString &why)
{
    throw ConfigError(QStringLiteral("Invalid configuration: \"%1\" %2").arg(field, why));
}

class Reader
{
public:
    Reader(const QJsonObject &object, QString prefix) : m_object(object), m_prefix(std::move(prefix)) { }

    QString string(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return QString();
        if (!value.isString())
            bad(path(key), QStringLiteral("must be text"));
        return value.toString();
    }

    // An empty value is allowed (feature off); otherwise an absolute URL of the allowed schemes.
    QUrl url(const QString &key, bool httpsOnly = true) const
    {
        const QString text = string(key);
        if (text.isEmpty())
            return QUrl();
        const QUrl url(text, QUrl::StrictMode);
        const bool schemeOk =
            url.scheme() == QLatin1String("https") || (!httpsOnly && url.scheme() == QLatin1String("http"));
        if (!url.isValid() || url.host().isEmpty() || !schemeOk)
            bad(path(key), httpsOnly ? QStringLiteral("must be an absolute https URL")
                                     : QStringLiteral("must be an absolute http(s) URL"));
        return url;
    }

    QUrl requiredUrl(const QString &key) const
    {
        const QUrl value = url(key);
        if (value.isEmpty())
            bad(path(key), QStringLiteral("is required"));
        return value;
    }

    int integer(const QString &key, int fallback, int min, int max) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return fallback;
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()) || value.toInteger() < min
            || value.toInteger() > max)
            bad(path(key), QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
        return int(value.toInteger());
    }

    bool boolean(const QString &key, bool fallback) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return fallback;
        if (!value.isBool())
            bad(path(key), QStringLiteral("must be true or false"));
        return value.toBool();
    }

    QStringList strings(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isArray())
            bad(path(key), QStringLiteral("must be a list of text"));
        QStringList list;
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                bad(path(key), QStringLiteral("must be a list of text"));
            list << item.toString();
        }
        return list;
    }

    Reader object(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isUndefined() && !value.isNull() && !value.isObject())
            bad(path(key), QStringLiteral("must be an object"));
        return Reader(value.toObject(), path(key));
    }

private:
    QString path(const QString &key) const { return m_prefix.isEmpty() ? key : m_prefix + QLatin1Char('.') + key; }

    QJsonObject m_object;
    QString m_prefix;
};

} // namespace

QJsonObject mergeJson(QJsonObject base, const QJsonObject &overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QJsonValue existing = base.value(it.key());
        if (existing.isObject() && it.value().isObject())
            base.insert(it.key(), mergeJson(existing.toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

QJsonObject AppConfig::defaults()
{
    // The production deployment. Development and tests override it with a file.
    return QJsonObject{
        {QStringLiteral("backendUrl"), QStringLiteral("https://api.velnvpn.com")},
        {QStringLiteral("ipInfoUrl"), QStringLiteral("https://ipinfo.io")},
        {QStringLiteral("siteUrl"), QStringLiteral("https://velnvpn.com")},
        {QStringLiteral("supportEmail"), QStringLiteral("support@velnvpn.com")},
        {QStringLiteral("keychainService"), QStringLiteral("com.quorvix.desktop")},
        {QStringLiteral("extraCaCertificates"), QJsonArray()},
        {QStringLiteral("versionSourceUrl"), QString()},
        {QStringLiteral("dataDirectory"), QString()},
        {QStringLiteral("vpn"), QJsonObject{{QStringLiteral("backend"), QStringLiteral("auto")},
                                            {QStringLiteral("viciSocket"), QStringLiteral("/var/run/charon.vici")},
                                            {QStringLiteral("caCertificate"), QString()},
                                            {QStringLiteral("initiateTimeoutMs"), 0},
                                            {QStringLiteral("dpdDelaySeconds"), 30}}},
        {QStringLiteral("serverPing"), QJsonObject{{QStringLiteral("targets"), QStringLiteral("any")}}},
        {QStringLiteral("google"),
         QJsonObject{{QStringLiteral("clientId"), QString()},
                     {QStringLiteral("clientSecret"), QString()},
                     {QStringLiteral("authorizationEndpoint"),
                      QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")},
                     {QStringLiteral("tokenEndpoint"), QStringLiteral("https://oauth2.googleapis.com/token")},
                     {QStringLiteral("signInTimeoutSeconds"), 300}}},
        {QStringLiteral("analytics"),
         QJsonObject{{QStringLiteral("apiKey"), QString()},
                     {QStringLiteral("appId"), QString()},
                     {QStringLiteral("messagingSenderId"), QString()},
                     {QStringLiteral("projectId"), QString()},
                     {QStringLiteral("storageBucket"), QString()},
                     {QStringLiteral("iosClientId"), QString()},
                     {QStringLiteral("iosBundleId"), QStringLiteral("com.quorvix.desktop")},
                     {QStringLiteral("measurementUrl"), QString()},
                     {QStringLiteral("measurementId"), QString()},
                     {QStringLiteral("apiSecret"), QString()},
                     {QStringLiteral("crashEnvelopeUrl"), QString()},
                     {QStringLiteral("crashPublicKey"), QString()},
                     // A build says what it is (development unless the release pipeline sets
                     // VELN_ENVIRONMENT); a deployment may say otherwise.
                     {QStringLiteral("environment"), QStringLiteral(VELN_ENVIRONMENT)},
                     {QStringLiteral("enabled"), true}}},
    };
}

AppConfig AppConfig::fromJson(const QJsonObject &json)
{
    const Reader root(json, QString());
    AppConfig config;
    config.backendOrigin = root.requiredUrl(QStringLiteral("backendUrl"));
    config.ipInfoUrl = root.requiredUrl(QStringLiteral("ipInfoUrl"));
    config.siteUrl = root.requiredUrl(QStringLiteral("siteUrl"));
    config.supportEmail = root.string(QStringLiteral("supportEmail"));
    if (!config.supportEmail.contains(QLatin1Char('@')))
        bad(QStringLiteral("supportEmail"), QStringLiteral("must be an e-mail address"));
    config.keychainService = root.string(QStringLiteral("keychainService"));
    if (config.keychainService.isEmpty())
        bad(QStringLiteral("keychainService"), QStringLiteral("is required"));
    config.extraCaCertificates = root.strings(QStringLiteral("extraCaCertificates"));
    config.versionSourceUrl = root.url(QStringLiteral("versionSourceUrl"));
    config.dataDirectory = root.string(QStringLiteral("dataDirectory"));

    const Reader vpn = root.object(QStringLiteral("vpn"));
    const QString backend = vpn.string(QStringLiteral("backend"));
    if (backend.isEmpty() || backend == QLatin1String("auto"))
        config.vpnBackend = VpnBackend::Automatic;
    else if (backend == QLatin1String("networkmanager"))
        config.vpnBackend = VpnBackend::NetworkManager;
    else if (backend == QLatin1String("vici"))
        config.vpnBackend = VpnBackend::Vici;
    else
        bad(QStringLiteral("vpn.backend"), QStringLiteral("must be \"auto\", \"networkmanager\" or \"vici\""));
    config.viciSocket = vpn.string(QStringLiteral("viciSocket"));
    if (config.viciSocket.isEmpty())
        bad(QStringLiteral("vpn.viciSocket"), QStringLiteral("is required"));
    config.vpnCaCertificate = vpn.string(QStringLiteral("caCertificate"));
    config.vpnInitiateTimeoutMs = vpn.integer(QStringLiteral("initiateTimeoutMs"), 0, 0, 600000);
    config.vpnDpdDelaySeconds = vpn.integer(QStringLiteral("dpdDelaySeconds"), 30, 0, 3600);

    const Reader serverPing = root.object(QStringLiteral("serverPing"));
    const QString pingTargets = serverPing.string(QStringLiteral("targets"));
    if (pingTargets.isEmpty() || pingTargets == QLatin1String("any"))
        config.serverPingTargets = PingTargets::Any;
    else if (pingTargets == QLatin1String("loopback"))
        config.serverPingTargets = PingTargets::Loopback;
    else if (pingTargets == QLatin1String("none"))
        config.serverPingTargets = PingTargets::None;
    else
        bad(QStringLiteral("serverPing.targets"), QStringLiteral("must be \"any\", \"loopback\" or \"none\""));

    const Reader google = root.object(QStringLiteral("google"));
    config.google.clientId = google.string(QStringLiteral("clientId"));
    config.google.clientSecret = google.string(QStringLiteral("clientSecret"));
    config.google.authorizationEndpoint = google.requiredUrl(QStringLiteral("authorizationEndpoint"));
    config.google.tokenEndpoint = google.requiredUrl(QStringLiteral("tokenEndpoint"));
    config.google.signInTimeoutSeconds = google.integer(QStringLiteral("signInTimeoutSeconds"), 300, 1, 3600);

    const Reader analytics = root.object(QStringLiteral("analytics"));
    config.analytics.apiKey = analytics.string(QStringLiteral("apiKey"));
    config.analytics.appId = analytics.string(QStringLiteral("appId"));
    config.analytics.messagingSenderId = analytics.string(QStringLiteral("messagingSenderId"));
    config.analytics.projectId = analytics.string(QStringLiteral("projectId"));
    config.analytics.storageBucket = analytics.string(QStringLiteral("storageBucket"));
    config.analytics.iosClientId = analytics.string(QStringLiteral("iosClientId"));
    config.analytics.iosBundleId = analytics.string(QStringLiteral("iosBundleId"));
    config.analytics.measurementUrl = analytics.url(QStringLiteral("measurementUrl"));
    config.analytics.measurementId = analytics.string(QStringLiteral("measurementId"));
    config.analytics.apiSecret = analytics.string(QStringLiteral("apiSecret"));
    config.analytics.crashEnvelopeUrl = analytics.url(QStringLiteral("crashEnvelopeUrl"));
    config.analytics.crashPublicKey = analytics.string(QStringLiteral("crashPublicKey"));
    config.analytics.environment = analytics.string(QStringLiteral("environment"));
    if (config.analytics.environment.isEmpty())
        config.analytics.environment = QStringLiteral(VELN_ENVIRONMENT);
    config.analytics.enabled = analytics.boolean(QStringLiteral("enabled"), true);
    static const QRegularExpression envelopePath(QStringLiteral("/api/\\d+/envelope/?$"));
    if (!config.analytics.crashEnvelopeUrl.isEmpty()
        && !envelopePath.match(config.analytics.crashEnvelopeUrl.path()).hasMatch())
        bad(QStringLiteral("analytics.crashEnvelopeUrl"), QStringLiteral("must end in /api/<project id>/envelope/"));
    if (!config.analytics.measurementUrl.isEmpty() && config.analytics.measurementId.isEmpty())
        bad(QStringLiteral("analytics.measurementId"),
            QStringLiteral("is required when analytics.measurementUrl is set"));
    return config;
}

QString AppConfig::overrideFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("VELN_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/config.json");
}

AppConfig AppConfig::load()
{
    QJsonObject json = defaults();
    const QString path = overrideFilePath();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw ConfigError(QStringLiteral("Invalid configuration: cannot read %1: %2").arg(path, file.errorString()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw ConfigError(
                QStringLiteral("Invalid configuration: %1 is not a JSON object (%2)").arg(path, error.errorString()));
        json = mergeJson(json, document.object());
    } else if (!qEnvironmentVariableIsEmpty("VELN_CONFIG")) {
        throw ConfigError(QStringLiteral("Invalid configuration: VELN_CONFIG names %1, which does not exist").arg(path));
    }
    AppConfig config = fromJson(json);
    if (reportingRefusedByEnvironment())
        config.analytics.enabled = false;
    return config;
}

bool AppConfig::reportingRefusedByEnvironment()
{
    const QString analytics = qEnvironmentVariable("VELN_ANALYTICS").trimmed().toLower();
    if (analytics == QLatin1String("0") || analytics == QLatin1String("off") || analytics == QLatin1String("false")
        || analytics == QLatin1String("no"))
        return true;
    const QString doNotTrack = qEnvironmentVariable("DO_NOT_TRACK").trimmed();
    return !doNotTrack.isEmpty() && doNotTrack != QLatin1String("0");
}

} // namespace veln
