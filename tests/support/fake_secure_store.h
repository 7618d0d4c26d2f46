#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QStringList>

namespace veln::test {

// In-memory keychain; `failing` makes every call throw SecureStoreError, `log` records calls.
class FakeSecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> entries;
    QStringList log;
    bool failing = false;
};

} // namespace veln::test
