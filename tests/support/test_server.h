#pragma once

#include "records/server_model.h"

namespace veln::test {

// A catalogue server whose every field follows from its id ("Server 3", vpn3.example.org,
// user3/secret3, in Germany, free).
ServerModel server(qint64 id);

} // namespace veln::test
