#pragma once

// The services the providers are built from, wired by hand around an in-process development
// backend (fixed e-mail code), with a hand-driven clock and a notice messenger that records.

#include "config/app_config.h"
#include "dev_backend.h"
#include "platform/platform.h"
#include "platform/google_sign_in.h"
#include "platform/share_sheet.h"
#include "providers/provider_tree.h"
#include "router/router.h"
#include "services/auth/auth_service.h"
#include "services/autostart_entry.h"
#include "services/site_referral_service.h"
#include "services/messenger_key.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/notice_messenger.h"
#include "services/preferences_service.h"
#include "services/snack_bar_service.h"
#include "support/test_log_console.h"
#include "support/test_translator.h"
#include "support/gate.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "services/vpn_service.h"
#include "support/log_capture.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"
#include "utils/log_console.h"
#include "services/services.h"

#include <QCoroSignal>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace veln::test {

inline const QString kFixedCode = QStringLiteral("531864");
inline const QString kEmail = QStringLiteral("lin@example.org");

// A share sheet that records the link and stays open until closed by the test.
class RecordingShareSheet : public ShareSheet
{
public:
    QList<QUrl> shared;
    QCoro::Task<void> share(QUrl uri) override
    {
        shared << uri;
        co_return;
    }
};

// A Google sign-in that waits until the test answers it.
class GatedGoogleSignIn : public GoogleSignIn
{
public:
    int started = 0;
    QCoro::Task<void> initialise() override { co_return; }
    QCoro::Task<GoogleAccount> authenticate() override
    {
        ++started;
        co_await qCoro(&m_gate, &test::Gate::opened);
        throw GoogleSignInError(GoogleSignInError::kCancelled, QStringLiteral("cancelled"));
    }
    QCoro::Task<void> signOut() override { co_return; }
    void cancel() { m_gate.open(); }

private:
    test::Gate m_gate;
};

// Notices as they reach the root messenger.
class NoticeRecorder
{
public:
    explicit NoticeRecorder(MessengerKey &key) : m_key(&key)
    {
        key.attach(&messenger);
        QObject::connect(&messenger, &NoticeMessenger::queuedChanged, &messenger, [this] { sample(); });
        QObject::connect(&messenger, &NoticeMessenger::currentChanged, &messenger, [this] { sample(); });
    }
    ~NoticeRecorder()
    {
        if (m_key)
            m_key->detach(&messenger);
    }
    QStringList texts() const { return m_texts; }

    NoticeMessenger messenger;

private:
    void sample()
    {
        if (!messenger.text().isEmpty() && (m_texts.isEmpty() || m_texts.last() != messenger.text()))
            m_texts << messenger.text();
    }
    QStringList m_texts;
    QPointer<MessengerKey> m_key;
};

struct ProviderWorld
{
    std::unique_ptr<dev::DevBackend> backend;
    std::optional<AppConfig> config;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    FakeKeyValueStore keyValues;
    FakeSecureStore preferenceSecrets;
    FakeSecureStore sessionStore;
    GatedGoogleSignIn google;
    FakeVpnFacility vpnFacility;
    RecordingShareSheet *shareSheet = new RecordingShareSheet; // owned by `platform`
    Platform platform;
    std::unique_ptr<NoticeRecorder> notices;
    std::unique_ptr<ProviderTree> tree;
    QTemporaryDir autostartFolder; // the session's autostart folder, as far as this world goes
    // A catalogue file for the backend to serve instead of its demo catalogue (benchmarks).
    QString cataloguePath;

    // Builds the services the way start-up does, then makes the tree that owns them.
    bool start()
    {
        backend = std::make_unique<dev::DevBackend>();
        dev::DevBackend::Options options;
        options.fixedCode = kFixedCode;
        options.cataloguePath = cataloguePath;
        if (!backend->start(options))
            return false;
        config = AppConfig::fromJson(mergeJson(AppConfig::defaults(), backend->clientConfig()));
        platform.shareSheet = std::unique_ptr<ShareSheet>(shareSheet);

        auto services = std::make_unique<Services>();
        services->config = *config;
        services->translator = &testTranslator();
        services->router = std::make_unique<Router>(RouteTable::application());
        services->newHttpClient = [this] { return newClient(); };
        auto preferences = std::make_unique<PreferencesService>(keyValues, preferenceSecrets);
        await(preferences->init());
        auto analytics = std::make_unique<RecordingAnalyticsService>();
        auto auth = std::make_unique<AuthService>(*analytics, newClient(), sessionStore, &google);
        await(auth->init());
        services->router->setSessionCheck([a = auth.get()] { return a->session().has_value(); });
        services->analytics = std::move(analytics);
        services->referral = std::make_unique<SiteReferralService>(config->siteUrl);
        services->preferences = std::move(preferences);
        services->auth = std::move(auth);
        services->vpn = std::make_unique<VpnService>(*services->preferences, *services->analytics, vpnFacility);
        services->messengerKey = std::make_unique<MessengerKey>();
        notices = std::make_unique<NoticeRecorder>(*services->messengerKey);
        services->snackBar = std::make_unique<SnackBarService>(*services->messengerKey);
        services->newNetworkService = [this, s = services.get()] {
            return std::make_unique<NetworkService>(*s->auth, newClient(), config->ipInfoUrl);
        };
        services->autostartEntry = std::make_unique<AutostartEntry>(QStringLiteral("veln-vpn"),
                                                                    QStringLiteral("veln-vpn"), autostartFolder.path());
        tree = std::make_unique<ProviderTree>(platform, std::move(services), clock);
        return true;
    }

    Services &services() { return tree->services(); }

    ~ProviderWorld()
    {
        tree.reset();
        notices.reset();
        // Requests in flight when their clients went resume with their cancellation on the next
        // turn of the event loop; that turn is now, while the stores they may still touch exist.
        QCoreApplication::sendPostedEvents();
        backend.reset();
    }

    std::unique_ptr<HttpClient> newClient() const
    {
        return std::make_unique<HttpClient>(HttpClientOptions::fromConfig(*config));
    }

    AuthService &auth() { return *services().auth; }
    Router &router() { return *services().router; }
    PreferencesService &preferences() { return *services().preferences; }
    RecordingAnalyticsService &analytics() { return static_cast<RecordingAnalyticsService &>(*services().analytics); }
    int requests(const QString &endpoint) const { return backend->requestCount(QStringLiteral("/backend") + endpoint); }

    static QStringList logLines(const LogCapture &capture)
    {
        test::testLogConsole().flush();
        return capture.lines();
    }
};

} // namespace veln::test
