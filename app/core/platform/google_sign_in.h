#pragma once

#include "utils/errors.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace veln {

struct GoogleAccount
{
    QString email;
    std::optional<QString> idToken;
};

// A failed Google sign-in; `code` tells a cancelled one (kCancelled) from real failures.
class GoogleSignInError : public VelnError
{
public:
    static inline const QString kCancelled = QStringLiteral("sign_in_canceled");
    static inline const QString kFailed = QStringLiteral("sign_in_failed");

    GoogleSignInError(QString code, const QString &message) : VelnError(message), m_code(std::move(code)) { }
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// Google Sign-In for an installed application.
class GoogleSignIn
{
public:
    virtual ~GoogleSignIn() = default;
    virtual QCoro::Task<void> initialise() = 0;
    virtual QCoro::Task<GoogleAccount> authenticate() = 0;
    virtual QCoro::Task<void> signOut() = 0;
    // Ends a sign-in that waits for the user (in the browser) as cancelled: authenticate() then
    // fails with kCancelled. Nothing happens when no sign-in waits.
    virtual void cancel() { }
};

} // namespace veln
