#pragma once

#include "platform/secure_store.h"

namespace veln {

// The system keychain through QtKeychain (Secret Service on Linux, Keychain on macOS).
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

} // namespace veln
