// The stored preferences as a start finds them: the preferences file's text read by the store,
// and the keychain entry of the server secrets beside it, both read through the typed service.
// Input: file text, NUL, keychain entry (none without a NUL).
//
// The file is parsed as the store parses it on open; the open itself (read the file, set a
// damaged one aside) is file handling with no parsing of its own, and going through the disk
// for every input held this target to under 2 000 inputs a second.
#include "fuzz_support.h"

#include "plugins/json_file_key_value_store.h"
#include "services/preferences_service.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "utils/errors.h"

#include <QLoggingCategory>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Malformed stored values are logged; the console hands each line to its writer thread,
    // where it is freed, and libFuzzer takes every input that frees less than it allocated for
    // a possible leak and scans the whole heap.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("veln.*.info=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    test::FakeKeyValueStore store;
    if (auto values = JsonFileKeyValueStore::parse(split < 0 ? input : input.left(split)))
        store.values = std::move(*values);
    test::FakeSecureStore keychain;
    if (split >= 0)
        keychain.entries.insert(PreferencesService::kServerSecrets, QString::fromUtf8(input.mid(split + 1)));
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
    (void)preferences.getVpnStartTime();
    return 0;
}
