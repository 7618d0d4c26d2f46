#pragma once

#include "platform/secure_store.h"

#include <QMap>

namespace veln::test {

// The keychain as a map, for tests that are about what is stored rather than the keychain itself.
// `failWrites` makes every write fail like a locked keychain.
class MemorySecureStore : public SecureStore
{
public:
    QMap<QString, QString> entries;
    bool failWrites = false;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};

} // namespace veln::test
