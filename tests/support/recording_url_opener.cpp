#include "support/recording_url_opener.h"

namespace veln::test {

bool RecordingUrlOpener::canOpen(const QUrl &url) const
{
    return openable && url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> RecordingUrlOpener::open(QUrl url)
{
    opened.append(url);
    co_return openable;
}

} // namespace veln::test
