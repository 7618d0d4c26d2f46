#pragma once

#include "platform/google_sign_in.h"

#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>

namespace veln {

struct AppConfig;
class LoopbackRedirectReceiver;

// Google Sign-In for an installed app: OAuth 2.0 authorization-code flow in the system browser
// with a loopback redirect on 127.0.0.1, PKCE (S256) and a random `state` that the redirect must
// echo; the identity token comes from the token response. Nothing of the exchange is logged.
//
// Cancelled (GoogleSignInError::kCancelled): the user denied consent, or no redirect arrived
// within the sign-in time-out. Failed (kFailed): a wrong `state`, a redirect without a code,
// or a failed token exchange.
class OAuthGoogleSignIn : public GoogleSignIn
{
public:
    struct Options
    {
        QString clientId;
        QString clientSecret;
        QUrl authorizationEndpoint;
        QUrl tokenEndpoint;
        std::chrono::milliseconds signInTimeout{std::chrono::minutes(5)};
        QList<QSslCertificate> extraCaCertificates;

        static Options fromConfig(const AppConfig &config);
    };
    // Shows the authorization page; false when no browser could be started.
    using BrowserOpener = std::function<bool(const QUrl &)>;

    explicit OAuthGoogleSignIn(Options options, BrowserOpener openBrowser = systemBrowser());

    QCoro::Task<void> initialise() override;
    QCoro::Task<GoogleAccount> authenticate() override;
    QCoro::Task<void> signOut() override;
    // The user gave up in the window (closed the browser tab, or never went there): ends the wait
    // for the redirect at once instead of at the sign-in time-out.
    void cancel() override;

    static BrowserOpener systemBrowser();

private:
    Options m_options;
    BrowserOpener m_openBrowser;
    bool m_inProgress = false;
    // The redirect receiver while authenticate() waits for the browser; null otherwise.
    LoopbackRedirectReceiver *m_waiting = nullptr;
    bool m_cancelled = false;
};

} // namespace veln
