#pragma once

#include "models/session_model.h"

#include <QCoroTask>

#include <optional>

namespace veln {

class SecureStore;

// The session in the system keychain: four entries, always written, read and deleted together.
class SessionStorage
{
public:
    static inline const QString kAccessToken = QStringLiteral("access_token_v1");
    static inline const QString kAccessExpiration = QStringLiteral("access_expiration_time_v1");
    static inline const QString kRefreshToken = QStringLiteral("refresh_token_v1");
    static inline const QString kRefreshExpiration = QStringLiteral("refresh_expiration_time_v1");

    explicit SessionStorage(SecureStore &store);

    QCoro::Task<void> saveSession(SessionModel session);
    // An incomplete or unparsable stored session is deleted and reads as none. Validity is not judged.
    QCoro::Task<std::optional<SessionModel>> readSession();
    QCoro::Task<void> clearSession();

private:
    SecureStore &m_store;
};

} // namespace veln
