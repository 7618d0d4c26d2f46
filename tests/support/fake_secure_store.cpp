#include "support/fake_secure_store.h"

#include "platform/secure_store_error.h"

#include <QCoroTimer>

namespace veln::test {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    log << QStringLiteral("read ") + key;
    if (failing)
        throw SecureStoreError(QStringLiteral("keychain unavailable"));
    const auto it = entries.constFind(key);
    co_return it == entries.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    log << QStringLiteral("write ") + key;
    if (failing || failWrites)
        throw SecureStoreError(QStringLiteral("keychain unavailable"));
    if (!writeLatencies.isEmpty()) {
        const int latency = writeLatencies.takeFirst();
        ++writesInFlight;
        auto landed = QCoro::sleepFor(std::chrono::milliseconds(latency));
        co_await std::move(landed);
        --writesInFlight;
    }
    entries.insert(key, value);
}

QCoro::Task<void> FakeSecureStore::remove(QString key)
{
    log << QStringLiteral("remove ") + key;
    if (failing)
        throw SecureStoreError(QStringLiteral("keychain unavailable"));
    entries.remove(key);
    co_return;
}

} // namespace veln::test
