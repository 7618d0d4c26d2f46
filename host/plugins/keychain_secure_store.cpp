#include "plugins/keychain_secure_store.h"

#include "platform/secure_store_error.h"

#include <QCoroSignal>
#include <QObject>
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

// A read started ahead of time; whoever asks for the key later waits for this one.
struct KeychainSecureStore::PendingRead : QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<QString> value;
    std::exception_ptr failure;
    QCoro::Task<void> task;

Q_SIGNALS:
    void finished();
};

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) { }

KeychainSecureStore::~KeychainSecureStore() = default;

void KeychainSecureStore::prefetch(const QStringList &keys)
{
    for (const QString &key : keys) {
        if (m_prefetched.contains(key))
            continue;
        auto pending = std::make_shared<PendingRead>();
        m_prefetched.insert(key, pending);
        // The read holds its record weakly: the record holds the read, and a record nobody took
        // goes with the store.
        pending->task = [](KeychainSecureStore *store, QString key, std::weak_ptr<PendingRead> weak) -> QCoro::Task<void> {
            std::optional<QString> value;
            std::exception_ptr failure;
            try {
                auto reading = store->readNow(key);
                value = co_await std::move(reading);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::shared_ptr<PendingRead> pending = weak.lock();
            if (!pending)
                co_return;
            pending->value = std::move(value);
            pending->failure = failure;
            pending->done = true;
            Q_EMIT pending->finished();
        }(this, key, std::weak_ptr<PendingRead>(pending));
    }
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    const std::shared_ptr<PendingRead> pending = m_prefetched.take(key);
    if (!pending) {
        auto reading = readNow(key);
        co_return co_await std::move(reading);
    }
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingRead::finished);
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    co_return pending->value;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::readNow(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    auto finished = finish(job.get());
    const QKeychain::Error error = co_await std::move(finished);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStoreError(QStringLiteral("Keychain read of %1 failed: %2").arg(key, job->errorString()));
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    m_prefetched.remove(key);
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    auto finished = finish(job.get());
    const QKeychain::Error error = co_await std::move(finished);
    if (error != QKeychain::NoError)
        throw SecureStoreError(QStringLiteral("Keychain write of %1 failed: %2").arg(key, job->errorString()));
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    m_prefetched.remove(key);
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    auto finished = finish(job.get());
    const QKeychain::Error error = co_await std::move(finished);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStoreError(QStringLiteral("Keychain delete of %1 failed: %2").arg(key, job->errorString()));
}

} // namespace veln

#include "keychain_secure_store.moc"
