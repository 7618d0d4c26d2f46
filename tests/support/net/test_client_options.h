#pragma once

#include "services/network/http_client_options.h"

#include <QUrl>

namespace veln::test {

// The backend client's options for a test server at `origin`: "/backend" below it, the JSON
// headers, and the test CA trusted (verification stays on).
HttpClientOptions testClientOptions(const QUrl &origin);

} // namespace veln::test
