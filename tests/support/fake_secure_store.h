#pragma once

#include "platform/secure_store.h"

#include <QMap>
#include <QStringList>

namespace veln::test {

// The keychain as a map, for tests about what is stored rather than the keychain itself.
// `failing` makes every call throw SecureStoreError (no keychain); `failWrites` only the writes
// (a locked keychain); `log` records the calls in order.
class FakeSecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QMap<QString, QString> entries;
    QStringList log;
    bool failing = false;
    bool failWrites = false;
    // Each write takes the next of these times (milliseconds) before it lands, as keychain jobs
    // take their own time; writes beyond the list land at once.
    QList<int> writeLatencies;
    int writesInFlight = 0;
};

} // namespace veln::test
