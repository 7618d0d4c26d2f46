#include "support/net/memory_secure_store.h"

#include "platform/secure_store_error.h"

#include <QCoroTimer>
#include <QTimer>

namespace veln::test {

namespace {

// Like the real keychain, every operation completes later on the event loop.
QCoro::Task<void> later()
{
    QTimer timer;
    timer.start(0);
    co_await timer;
}

} // namespace

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await later();
    if (!entries.contains(key))
        co_return std::nullopt;
    co_return entries.value(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    co_await later();
    if (failWrites)
        throw SecureStoreError(QStringLiteral("keychain locked"));
    entries.insert(key, value);
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    co_await later();
    entries.remove(key);
}

} // namespace veln::test
