#include "resources/asset_preloader.h"

#include "resources/app_theme.h"

#include <QImageReader>

#include <future>
#include <mutex>

namespace veln {

namespace {

std::shared_future<QStringList> &preloading()
{
    static std::shared_future<QStringList> work;
    return work;
}

std::mutex &preloadingMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList preload()
{
    const QStringList families = AppTheme::loadFonts();
    // Decoding the first frame loads the GIF reader now rather than when the splash is built.
    QImageReader(AssetPreloader::kSplashImage).read();
    return families;
}

} // namespace

void AssetPreloader::start()
{
    std::lock_guard lock(preloadingMutex());
    if (!preloading().valid())
        preloading() = std::async(std::launch::async, preload).share();
}

QStringList AssetPreloader::wait()
{
    start();
    std::shared_future<QStringList> work;
    {
        std::lock_guard lock(preloadingMutex());
        work = preloading();
    }
    return work.get();
}

} // namespace veln
