// The keychain entries of a session as another program (or an older version) may have left
// them: the single session document and the four entries of earlier versions, any text in each,
// some missing.
#include "fuzz_support.h"

#include "services/auth/session_storage.h"
#include "support/fake_secure_store.h"

#include <QList>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    const QString keys[] = {SessionStorage::kAccessToken, SessionStorage::kAccessExpiration,
                            SessionStorage::kRefreshToken, SessionStorage::kRefreshExpiration, SessionStorage::kSession};
    test::FakeSecureStore keychain;
    for (int i = 0; i < 5 && i < parts.size(); ++i) {
        // An empty part stands for a missing entry.
        if (!parts[i].isEmpty())
            keychain.entries.insert(keys[i], QString::fromUtf8(parts[i]));
    }
    SessionStorage storage(keychain);
    const std::optional<SessionModel> session = fuzz::finished(storage.readSession());
    // What is read is whole and is now in the single entry; what is not was removed whole.
    if (session) {
        if (SessionStorage::decode(keychain.entries.value(SessionStorage::kSession)) != session)
            std::abort();
    } else if (!keychain.entries.isEmpty()) {
        std::abort();
    }
    return 0;
}
