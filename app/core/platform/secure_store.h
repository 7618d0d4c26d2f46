#pragma once

#include <QCoroTask>
#include <QString>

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
};

} // namespace veln
