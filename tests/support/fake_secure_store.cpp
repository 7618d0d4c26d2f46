#include "support/fake_secure_store.h"

#include "platform/secure_store_error.h"

namespace veln {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    if (failWith)
        throw SecureStoreError(*failWith);
    auto it = entries.find(key);
    if (it == entries.end())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    if (failWith)
        throw SecureStoreError(*failWith);
    entries.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key)
{
    if (failWith)
        throw SecureStoreError(*failWith);
    entries.remove(key);
    co_return;
}

} // namespace veln
