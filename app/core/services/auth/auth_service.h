#pragma once

#include "records/user_model.h"
#include "services/auth/session_holder.h"
#include "services/auth/session_storage.h"
#include "services/network/auth_api.h"

#include <QObject>

#include <memory>

namespace veln {

class AnalyticsService;
class Completion;
class GoogleSignIn;
class HttpClient;
class SecureStore;

// The single owner of the user's session: signs in (Google, e-mailed code), keeps the session in
// memory and in the keychain, refreshes it for the request interceptor, ends it, and announces
// every sign-in, refresh and logout on authStateChanges.
//
// Concurrent refreshes share one refresh call; each waiter sees the outcome it would have had
// alone. Keychain writes are serialised and always write the newest in-memory state, so memory
// and keychain end up the same however sign-ins, refreshes and logouts interleave.
class AuthService : public QObject, public SessionHolder
{
    Q_OBJECT

public:
    // `googleSignIn` may be null where the platform has none; googleLogin then fails.
    AuthService(AnalyticsService &analytics, std::unique_ptr<HttpClient> client, SecureStore &secureStore,
                GoogleSignIn *googleSignIn, QObject *parent = nullptr);
    ~AuthService() override;

    QCoro::Task<void> init();

    const std::optional<SessionModel> &session() const override { return m_session; }

    // Null when the user cancelled.
    QCoro::Task<std::optional<UserModel>> googleLogin();
    // Ends a Google sign-in that waits for the browser as cancelled (googleLogin answers null).
    void cancelGoogleLogin();
    QCoro::Task<void> loginWithEmail(QString email);
    QCoro::Task<UserModel> verifyCode(QString code, QString email);
    QCoro::Task<void> refreshSession() override;
    QCoro::Task<void> logout() override;

    // The broadcast stream: listeners run later on the event loop, in order, and only those
    // connected when the change was announced receive it.
    template<typename Functor>
    QMetaObject::Connection listenAuthStateChanges(const QObject *context, Functor functor)
    {
        return connect(this, &AuthService::authStateChanges, context, std::move(functor), Qt::QueuedConnection);
    }
    void closeAuthStateChanges() { m_streamClosed = true; }

Q_SIGNALS:
    // Connect with Qt::QueuedConnection (listenAuthStateChanges does).
    void authStateChanges();

private:
    QCoro::Task<void> setSession(SessionModel session);
    QCoro::Task<void> exchangeRefreshToken();
    void notifyAuthStateChange();
    QCoro::Task<void> persistCurrentSession();

    AnalyticsService &m_analytics;
    std::unique_ptr<HttpClient> m_client;
    AuthApi m_authApi;
    SessionStorage m_storage;
    GoogleSignIn *m_googleSignIn;
    std::optional<SessionModel> m_session;
    bool m_streamClosed = false;
    std::shared_ptr<Completion> m_refreshInFlight;
    std::shared_ptr<Completion> m_lastStoreWrite;
};

} // namespace veln
