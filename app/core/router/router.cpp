#include "router/router.h"

#include "utils/log_category.h"

#include <QCoroFuture>
#include <QCoroQml>
#include <QFuture>
#include <QJSEngine>
#include <QPromise>
#include <QQmlEngine>
#include <QUrl>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcRouter, "Router")

} // namespace

struct Router::Pending
{
    QPromise<QVariant> promise;
};

namespace {

const QString kGuardedArea = QStringLiteral("/main");
const QString kSignInLocation = QStringLiteral("/login");

Page errorPage(const QString &location, const QString &message)
{
    Page page;
    page.location = location;
    page.path = RouteTable::pathOf(location);
    page.screen = Page::errorScreen;
    page.arguments = {{QStringLiteral("location"), location}, {QStringLiteral("message"), message}};
    return page;
}

} // namespace

Router::Router(RouteTable routes, QObject *parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_hasSession([] { return false; })
{
    setStack(pagesFor(redirected(initialLocation)));
}

Router::~Router()
{
    // Nobody waits forever on a page of a router that is gone.
    for (const Page &page : std::as_const(m_stack))
        complete(page, QVariant());
}

namespace {
// The QML engine's link to the router its Router singleton is.
constexpr char kRouterProperty[] = "_veln_router";
} // namespace

void Router::attachTo(QQmlEngine *engine)
{
    engine->setProperty(kRouterProperty, QVariant::fromValue<QObject *>(this));
}

Router *Router::of(QQmlEngine *engine)
{
    return engine ? qobject_cast<Router *>(engine->property(kRouterProperty).value<QObject *>()) : nullptr;
}

Router *Router::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // QCoro's QmlTask is what push/pushNamed/showDialog hand to QML.
    static const bool qcoroTypes = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(qcoroTypes);
    Router *router = of(qmlEngine);
    if (!router) {
        qWarning("Router: read before a router was attached to the engine");
        return nullptr;
    }
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

void Router::setSessionCheck(std::function<bool()> hasSession)
{
    m_hasSession = hasSession ? std::move(hasSession) : [] { return false; };
}

QString Router::redirected(const QString &location) const
{
    if (!RouteTable::pathOf(location).startsWith(kGuardedArea))
        return location;
    // Asked once per navigation, the answer is not watched.
    return m_hasSession() ? location : kSignInLocation;
}

QList<Page> Router::pagesFor(const QString &location)
{
    std::optional<QList<Page>> pages = m_routes.match(location);
    if (!pages)
        pages = QList<Page>{errorPage(location, QStringLiteral("Page not found: ") + location)};
    for (Page &page : *pages)
        withNewKey(page);
    return *pages;
}

Page &Router::withNewKey(Page &page)
{
    page.key = m_nextKey++;
    return page;
}

void Router::go(const QString &location)
{
    setStack(pagesFor(redirected(location)));
}

QCoro::Task<QVariant> Router::push(QString location)
{
    // Only the location's own page goes on top: a child route's parent is not stacked twice.
    return pushPage(pagesFor(redirected(location)).constLast());
}

QCoro::Task<QVariant> Router::pushNamed(QString name, QVariantMap queryParameters)
{
    const QString location = locationForName(name, queryParameters);
    if (!location.isEmpty())
        return push(location);
    qCWarning(lcRouter).noquote() << QStringLiteral("No route named ") + name;
    Page page = errorPage(name, QStringLiteral("No route named ") + name);
    return pushPage(withNewKey(page));
}

QCoro::Task<QVariant> Router::showDialog(QString component, QVariantMap arguments)
{
    Page page;
    page.screen = component;
    page.arguments = arguments;
    page.dialog = true;
    return pushPage(withNewKey(page));
}

QCoro::Task<QVariant> Router::pushPage(Page page)
{
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<QVariant> popped = pending->promise.future();
    m_pending.emplace(page.key, pending);
    QList<Page> stack = m_stack;
    stack.append(page);
    setStack(std::move(stack));
    co_return co_await popped;
}

QCoro::QmlTask Router::push(const QVariant &location)
{
    return push(location.toString());
}

QCoro::QmlTask Router::pushNamed(const QVariant &name, const QVariantMap &queryParameters)
{
    return pushNamed(name.toString(), QVariantMap(queryParameters));
}

QCoro::QmlTask Router::showDialog(const QVariant &component, const QVariantMap &arguments)
{
    return showDialog(component.toString(), QVariantMap(arguments));
}

void Router::pushReplacement(const QString &location)
{
    QList<Page> stack = m_stack;
    const Page page = pagesFor(redirected(location)).constLast();
    if (stack.isEmpty())
        stack.append(page);
    else
        stack.last() = page;
    setStack(std::move(stack));
}

void Router::pop(const QVariant &result)
{
    if (!canPop()) {
        qCWarning(lcRouter, "Nothing to pop");
        return;
    }
    QList<Page> stack = m_stack;
    const Page top = stack.takeLast();
    complete(top, result);
    setStack(std::move(stack));
}

bool Router::canPop() const
{
    return m_stack.size() > 1;
}

void Router::refresh()
{
    // Every routed page of the stack is checked, not only the top one: a signed-out user must
    // not find the main area again by popping the page above it.
    for (const Page &page : std::as_const(m_stack)) {
        if (page.dialog)
            continue;
        const QString target = redirected(page.location);
        if (target != page.location) {
            go(target);
            return;
        }
    }
}

QString Router::location() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it) {
        if (!it->dialog)
            return it->location;
    }
    return QString();
}

QVariantList Router::pageList() const
{
    QVariantList list;
    for (const Page &page : m_stack)
        list.append(page.toVariantMap());
    return list;
}

QString Router::locationForName(const QString &name, const QVariantMap &queryParameters) const
{
    const std::optional<QString> path = m_routes.pathForName(name);
    if (!path)
        return QString();
    QString location = *path;
    QStringList pairs;
    for (auto it = queryParameters.cbegin(); it != queryParameters.cend(); ++it) {
        // toPercentEncoding leaves only unreserved characters: "+" becomes %2B, so it cannot
        // come back as a space.
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
    }
    if (!pairs.isEmpty())
        location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return location;
}

void Router::complete(const Page &page, const QVariant &result)
{
    const auto it = m_pending.find(page.key);
    if (it == m_pending.end())
        return;
    const std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    pending->promise.addResult(result);
    pending->promise.finish();
}

void Router::setStack(QList<Page> stack)
{
    const QString before = location();
    // Pages that leave the stack other than by pop() complete their push without a result.
    for (const Page &old : std::as_const(m_stack)) {
        const bool kept = std::any_of(stack.cbegin(), stack.cend(), [&](const Page &p) { return p.key == old.key; });
        if (!kept)
            complete(old, QVariant());
    }
    m_stack = std::move(stack);
    m_model.setPages(m_stack);
    Q_EMIT stackChanged();
    if (location() != before)
        Q_EMIT locationChanged();
}

} // namespace veln
