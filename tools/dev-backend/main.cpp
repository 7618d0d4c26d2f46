// veln-dev-backend: the development backend as a program, for running the application by hand.
#include "dev_backend.h"

#include <QFile>
#include <QJsonDocument>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop normally, so a temporary data folder is removed.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

std::optional<int> positive(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veln-dev-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Development backend for Veln VPN: backend API, IP information, OAuth sign-in and version source "
        "over HTTPS on 127.0.0.1, with a throwaway CA. Sign-in codes are printed here."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 = any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder for accounts, sessions and TLS files (kept between runs)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption fixedCode(QStringLiteral("fixed-code"),
                                       QStringLiteral("Issue this e-mail code every time."), QStringLiteral("code"));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"), QStringLiteral("Access token lifetime in seconds."),
                                       QStringLiteral("seconds"), QStringLiteral("900"));
    const QCommandLineOption refreshTtl(QStringLiteral("refresh-ttl"),
                                        QStringLiteral("Refresh token lifetime in seconds."), QStringLiteral("seconds"),
                                        QStringLiteral("2592000"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QStringLiteral("Server catalogue JSON file."),
                                       QStringLiteral("file"));
    const QCommandLineOption writeConfig(
        QStringLiteral("write-config"),
        QStringLiteral("Write the client configuration (for VELN_CONFIG) to this file once listening."),
        QStringLiteral("path"));
    const QCommandLineOption appDataDir(QStringLiteral("app-data-dir"),
                                        QStringLiteral("dataDirectory to put into the client configuration."),
                                        QStringLiteral("dir"));
    const QCommandLineOption denyGoogle(QStringLiteral("deny-google"),
                                        QStringLiteral("Answer every Google sign-in with access_denied."));
    const QCommandLineOption latestVersion(QStringLiteral("latest-version"),
                                           QStringLiteral("Version the version source reports."),
                                           QStringLiteral("version"));
    const QCommandLineOption minimumVersion(QStringLiteral("minimum-version"),
                                            QStringLiteral("Minimum version the version source reports."),
                                            QStringLiteral("version"));
    const QCommandLineOption updateOffer(
        QStringLiteral("update-offer"),
        QStringLiteral(
            "What the version source offers the client: none (its own version), newer (the next minor "
            "version) or required (the next minor version, also the minimum). Default: $VELN_DEV_UPDATE_OFFER, "
            "else none."),
        QStringLiteral("none|newer|required"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not log each request."));
    const QCommandLineOption configOverrides(QStringLiteral("config-overrides"),
                                             QStringLiteral("JSON file merged into the written client configuration."),
                                             QStringLiteral("file"));
    parser.addOptions({port, dataDir, fixedCode, accessTtl, refreshTtl, catalogue, writeConfig, appDataDir, denyGoogle,
                       latestVersion, minimumVersion, updateOffer, quiet, configOverrides});
    parser.process(app);

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const auto accessSeconds = positive(parser.value(accessTtl));
    const auto refreshSeconds = positive(parser.value(refreshTtl));
    if (!portOk || portNumber > 65535 || !accessSeconds || !refreshSeconds) {
        qCritical("veln-dev-backend: --port must be 0-65535 and the lifetimes positive whole seconds");
        return 2;
    }

    veln::dev::DevBackend::Options options;
    options.port = quint16(portNumber);
    options.dataDirectory = parser.value(dataDir);
    options.cataloguePath = parser.value(catalogue);
    options.fixedCode = parser.value(fixedCode);
    options.accessTtl = std::chrono::seconds(*accessSeconds);
    options.refreshTtl = std::chrono::seconds(*refreshSeconds);
    options.denyGoogle = parser.isSet(denyGoogle);
    options.logRequests = !parser.isSet(quiet);

    veln::dev::DevBackend backend;
    const QString offerName = parser.isSet(updateOffer)
                                  ? parser.value(updateOffer)
                                  : qEnvironmentVariable("VELN_DEV_UPDATE_OFFER", QStringLiteral("none"));
    const auto offer = veln::dev::DevBackend::parseUpdateOffer(offerName);
    if (!offer) {
        qCritical("veln-dev-backend: --update-offer (or VELN_DEV_UPDATE_OFFER) must be none, newer or required");
        return 2;
    }
    backend.setUpdateOffer(*offer);
    if (parser.isSet(latestVersion))
        backend.setVersionInformation(parser.value(latestVersion), parser.value(minimumVersion));
    if (!backend.start(options)) {
        qCritical().noquote() << "veln-dev-backend:" << backend.errorString();
        return 1;
    }
    quitOnSignals(app);

    qInfo().noquote() << "veln-dev-backend: listening on" << backend.origin().toString();
    qInfo().noquote() << "veln-dev-backend: CA certificate" << backend.caCertificatePath();
    if (parser.isSet(writeConfig)) {
        QJsonObject overrides;
        if (parser.isSet(appDataDir))
            overrides.insert(QStringLiteral("dataDirectory"), parser.value(appDataDir));
        if (parser.isSet(configOverrides)) {
            QFile file(parser.value(configOverrides));
            const QJsonDocument extra =
                file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
            if (!extra.isObject()) {
                qCritical().noquote() << "veln-dev-backend: --config-overrides needs a JSON object file";
                return 2;
            }
            const QJsonObject extraObject = extra.object();
            for (auto it = extraObject.begin(); it != extraObject.end(); ++it)
                overrides.insert(it.key(), it.value());
        }
        if (!backend.writeClientConfig(parser.value(writeConfig), overrides)) {
            qCritical().noquote() << "veln-dev-backend: cannot write" << parser.value(writeConfig);
            return 1;
        }
        qInfo().noquote() << "veln-dev-backend: client configuration written to" << parser.value(writeConfig);
    }
    qInfo().noquote() << (options.fixedCode.isEmpty()
                              ? QStringLiteral("veln-dev-backend: e-mail sign-in codes are printed here")
                              : QStringLiteral("veln-dev-backend: every e-mail sign-in code is %1").arg(options.fixedCode));
    return app.exec();
}
