#pragma once

#include <QCoroTask>

namespace veln {

class BinaryMessenger;

// Asks the host to offer an app review. Never fails: a host that does not answer (ours
// registers no handler) costs one console line.
QCoro::Task<void> requestReview(BinaryMessenger *messenger);
QCoro::Task<void> requestReview();

} // namespace veln
