#pragma once

#include "records/session_model.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace veln {

class SecureStore;

// The session in the system keychain, as one entry: a small versioned JSON document holding
// both tokens and both expiry instants. One keychain call writes it, so a process killed at any
// moment leaves either the previous session or the new one, never a mix of the two.
//
// Earlier versions kept the session as four separate entries (the `kLegacy*` keys). They are
// still read when the single entry is absent, and are removed once the single entry has been
// written, so that a user who updates stays signed in.
class SessionStorage
{
public:
    static inline const QString kSession = QStringLiteral("session_v2");
    static constexpr int kSessionVersion = 1;

    static inline const QString kAccessToken = QStringLiteral("access_token_v1");
    static inline const QString kAccessExpiration = QStringLiteral("access_expiration_time_v1");
    static inline const QString kRefreshToken = QStringLiteral("refresh_token_v1");
    static inline const QString kRefreshExpiration = QStringLiteral("refresh_expiration_time_v1");

    explicit SessionStorage(SecureStore &store);

    QCoro::Task<void> saveSession(SessionModel session);
    // An incomplete or unparsable stored session is deleted and reads as none. Validity is not judged.
    QCoro::Task<std::optional<SessionModel>> readSession();
    QCoro::Task<void> clearSession();

    // The keys a start-up reads, for the keychain to fetch ahead of time.
    static QStringList keys();
    // The stored document of a session, and its reading (none for anything malformed).
    static QString encode(const SessionModel &session);
    static std::optional<SessionModel> decode(const QString &document);

private:
    QCoro::Task<std::optional<SessionModel>> readLegacySession();
    QCoro::Task<void> removeLegacyEntries();

    SecureStore &m_store;
    // Whether the four entries of earlier versions may still be in the keychain. Cleared once
    // they were found absent or removed, so that later saves are one keychain call.
    bool m_legacyMayExist = true;
};

} // namespace veln
