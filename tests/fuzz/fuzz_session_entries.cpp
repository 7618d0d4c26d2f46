// The four keychain entries of a session, as another program (or an older version) may have
// left them: any text in each, some missing.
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
                            SessionStorage::kRefreshToken, SessionStorage::kRefreshExpiration};
    test::FakeSecureStore keychain;
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        // An empty part stands for a missing entry.
        if (!parts[i].isEmpty())
            keychain.entries.insert(keys[i], QString::fromUtf8(parts[i]));
    }
    SessionStorage storage(keychain);
    const std::optional<SessionModel> session = fuzz::finished(storage.readSession());
    // What is read is whole, or was removed whole.
    if (session) {
        if (keychain.entries.size() != 4)
            std::abort();
    } else if (!keychain.entries.isEmpty()) {
        std::abort();
    }
    return 0;
}
