#pragma once

namespace veln {
class Translator;
}

namespace veln::test {

// The test process's translator, in the place the host's main gives the application's: made on
// first use (in English until a test initialises it) and kept until the process ends. Fixtures
// hand it to the services and providers they build, and install it on their QML engines.
Translator &testTranslator();

} // namespace veln::test
