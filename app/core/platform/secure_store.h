#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace veln {

// The system keychain. Reads of a missing entry give nothing; failures throw SecureStoreError.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    // Start-up knows which entries it will read; starting those reads together, early, hides
    // the keychain's round trips behind the rest of start-up. A later read() of a prefetched
    // key takes the prefetched answer once; a write or removal discards it.
    virtual void prefetch(const QStringList &keys) { Q_UNUSED(keys); }
};

} // namespace veln
