// The preferences file as a start finds it, read through the store and the typed service.
#include "fuzz_support.h"

#include "plugins/json_file_key_value_store.h"
#include "services/preferences_service.h"
#include "support/fake_secure_store.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // A damaged file is logged on every start that meets one; here that is nearly every input,
    // and the console's hand-off to its writer thread would cost more than the parse.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("veln.*.info=false"));
        return true;
    }();
    (void)quiet;
    // In memory where the system has it: a corrupt file is set aside and a repaired one saved
    // (QSaveFile syncs it), and a disk's sync would cost more than the parse under test.
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/veln-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    JsonFileKeyValueStore store(path);
    test::FakeSecureStore keychain;
    PreferencesService preferences(store, keychain);
    fuzz::finished(preferences.init());
    try {
        (void)preferences.getServer();
    } catch (const VelnError &) {
    }
    try {
        (void)preferences.loadServers();
    } catch (const VelnError &) {
    }
    (void)preferences.getUser();
    (void)preferences.getIsPrivacyNoticeAccepted();
    (void)preferences.getVPNStartTime();
    QFile::remove(path + QStringLiteral(".corrupt"));
    return 0;
}
