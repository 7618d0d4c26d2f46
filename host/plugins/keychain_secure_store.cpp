#include "plugins/keychain_secure_store.h"

#include "platform/secure_store_error.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace veln {

namespace {

// Runs one QtKeychain job to its end without blocking the event loop.
QCoro::Task<QKeychain::Error> finish(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    const QKeychain::Error error = co_await finish(job.get());
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStoreError(QStringLiteral("Keychain read of %1 failed: %2").arg(key, job->errorString()));
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    const QKeychain::Error error = co_await finish(job.get());
    if (error != QKeychain::NoError)
        throw SecureStoreError(QStringLiteral("Keychain write of %1 failed: %2").arg(key, job->errorString()));
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    const QKeychain::Error error = co_await finish(job.get());
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStoreError(QStringLiteral("Keychain delete of %1 failed: %2").arg(key, job->errorString()));
}

} // namespace veln
