#pragma once

#include "platform/secure_store.h"

#include <QMap>

namespace veln {

// An in-memory keychain; `failWith` makes every call throw SecureStoreError.
class FakeSecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QMap<QString, QString> entries;
    std::optional<QString> failWith;
};

} // namespace veln
