#include "services/auth/session_storage.h"

#include "platform/secure_store.h"

#include <array>

namespace veln {

namespace {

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
    // All four start before any is awaited; every one is awaited before the first failure is
    // raised, so none is left running unobserved. (The tasks stay locals of this frame: GCC 12
    // mishandles containers of tasks passed by value into another coroutine.)
    // QDateTime counts whole milliseconds, so the count is already rounded toward negative infinity.
    QCoro::Task<void> writes[] = {
        m_store.write(kAccessToken, session.accessToken),
        m_store.write(kAccessExpiration, QString::number(session.expiresAt.toMSecsSinceEpoch())),
        m_store.write(kRefreshToken, session.refreshToken),
        m_store.write(kRefreshExpiration, QString::number(session.refreshExpiresAt.toMSecsSinceEpoch()))};
    std::exception_ptr failure;
    for (auto &write : writes) {
        try {
            co_await write;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<SessionModel>> SessionStorage::readSession()
{
    QCoro::Task<std::optional<QString>> reads[] = {m_store.read(kAccessToken), m_store.read(kAccessExpiration),
                                                   m_store.read(kRefreshToken), m_store.read(kRefreshExpiration)};
    std::array<std::optional<QString>, 4> entries;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            entries[i] = co_await reads[i];
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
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
    QCoro::Task<void> removals[] = {m_store.remove(kAccessToken), m_store.remove(kAccessExpiration),
                                    m_store.remove(kRefreshToken), m_store.remove(kRefreshExpiration)};
    std::exception_ptr failure;
    for (auto &removal : removals) {
        try {
            co_await removal;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace veln
