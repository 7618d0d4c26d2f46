#include "support/test_translator.h"

#include "i18n/translator.h"

namespace veln::test {

Translator &testTranslator()
{
    // The test binaries have no main of their own (QTEST_MAIN), so this stands in for it. Left
    // to the end of the process: QML bindings and services may translate while they go.
    static Translator *translator = new Translator(Translator::kTableFolder);
    return *translator;
}

} // namespace veln::test
