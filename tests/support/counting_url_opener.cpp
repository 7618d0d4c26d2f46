#include "support/counting_url_opener.h"

namespace veln::test {

bool CountingUrlOpener::canOpen(const QUrl &url) const
{
    const_cast<CountingUrlOpener *>(this)->asked << url;
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> CountingUrlOpener::open(QUrl url)
{
    opened << url;
    co_return true;
}

} // namespace veln::test
