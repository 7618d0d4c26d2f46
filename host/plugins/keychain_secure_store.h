#pragma once

#include "platform/secure_store.h"

#include <QHash>

#include <memory>

namespace veln {

// The system keychain through QtKeychain (Secret Service on Linux, Keychain on macOS).
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);
    ~KeychainSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    void prefetch(const QStringList &keys) override;

private:
    struct PendingRead;
    QCoro::Task<std::optional<QString>> readNow(QString key);

    QString m_service;
    QHash<QString, std::shared_ptr<PendingRead>> m_prefetched;
};

} // namespace veln
