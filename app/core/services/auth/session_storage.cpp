#include "services/auth/session_storage.h"

#include "platform/secure_store.h"

#include <array>

namespace veln {

namespace {

// Waits for every task, so none is left running unobserved, then rethrows the first failure.
template<typename T, std::size_t N>
QCoro::Task<std::array<T, N>> all(std::array<QCoro::Task<T>, N> tasks)
{
    std::array<T, N> results;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < N; ++i) {
        try {
            results[i] = co_await tasks[i];
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return results;
}

template<std::size_t N>
QCoro::Task<void> all(std::array<QCoro::Task<void>, N> tasks)
{
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<qint64> parseMilliseconds(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

SessionStorage::SessionStorage(SecureStore &store)
    : m_store(store)
{
}

QCoro::Task<void> SessionStorage::saveSession(SessionModel session)
{
    // QDateTime counts whole milliseconds, so the count is already rounded toward negative infinity.
    co_await all<4>({m_store.write(kAccessToken, session.accessToken),
                     m_store.write(kAccessExpiration, QString::number(session.expiresAt.toMSecsSinceEpoch())),
                     m_store.write(kRefreshToken, session.refreshToken),
                     m_store.write(kRefreshExpiration, QString::number(session.refreshExpiresAt.toMSecsSinceEpoch()))});
}

QCoro::Task<std::optional<SessionModel>> SessionStorage::readSession()
{
    const auto entries = co_await all<std::optional<QString>, 4>(
        {m_store.read(kAccessToken), m_store.read(kAccessExpiration), m_store.read(kRefreshToken),
         m_store.read(kRefreshExpiration)});
    const auto expiresAt = parseMilliseconds(entries[1]);
    const auto refreshExpiresAt = parseMilliseconds(entries[3]);
    if (entries[0] && entries[2] && expiresAt && refreshExpiresAt) {
        co_return SessionModel{*entries[0], SessionModel::instantFromEpochMs(*expiresAt), *entries[2],
                               SessionModel::instantFromEpochMs(*refreshExpiresAt)};
    }
    co_await clearSession();
    co_return std::nullopt;
}

QCoro::Task<void> SessionStorage::clearSession()
{
    co_await all<4>({m_store.remove(kAccessToken), m_store.remove(kAccessExpiration), m_store.remove(kRefreshToken),
                     m_store.remove(kRefreshExpiration)});
}

} // namespace veln
