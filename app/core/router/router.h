#pragma once

#include "router/page.h"
#include "router/page_stack_model.h"
#include "router/route_table.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <unordered_map>

class QQmlEngine;
class QJSEngine;

namespace veln {

// The application's single path router: every screen has a location, and screens move between
// each other by asking for one. It holds the stack of pages (dialogs included) that RouterView
// draws; it knows nothing of QML.
//
// Redirect: before every navigation and on refresh(), the session check is asked once; a path
// starting with "/main" without a session becomes "/login". Nothing else is guarded.
//
// push(), pushNamed() and showDialog() complete with the value the page is popped with; an
// invalid QVariant means "no result" (popped without one, or removed by go / pushReplacement /
// a redirect). From QML the same three return a QCoro QmlTask: Router.push(l).then(r => ...).
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QAbstractListModel *pages READ pages CONSTANT)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
public:
    static inline const QString initialLocation = QStringLiteral("/");

    // Not default-constructible on purpose: Qt 6.4 would build the QML singleton with a default
    // constructor instead of calling create().
    explicit Router(RouteTable routes, QObject *parent = nullptr);
    ~Router() override;

    // QML's router: the one attached to the engine (C++-owned), or null with a warning.
    static Router *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // From now on QML's Router singleton in `engine` is this router.
    void attachTo(QQmlEngine *engine);
    // The router attached to `engine`, or null.
    static Router *of(QQmlEngine *engine);

    // Asked once per navigation, never watched. Default: no session.
    void setSessionCheck(std::function<bool()> hasSession);

    Q_INVOKABLE void go(const QString &location);
    QCoro::Task<QVariant> push(QString location);
    // Query values are percent-encoded; an empty map adds no "?".
    QCoro::Task<QVariant> pushNamed(QString name, QVariantMap queryParameters = {});
    Q_INVOKABLE void pushReplacement(const QString &location);
    Q_INVOKABLE void pop(const QVariant &result = QVariant());
    Q_INVOKABLE bool canPop() const;
    Q_INVOKABLE void refresh();
    // A dialog above the current page; `component` names its QML component (e.g. "LogoutDialog").
    QCoro::Task<QVariant> showDialog(QString component, QVariantMap arguments = {});

    // QML forms of the three result-bearing operations (C++ picks the QString overloads above).
    Q_INVOKABLE QCoro::QmlTask push(const QVariant &location);
    Q_INVOKABLE QCoro::QmlTask pushNamed(const QVariant &name, const QVariantMap &queryParameters = {});
    Q_INVOKABLE QCoro::QmlTask showDialog(const QVariant &component, const QVariantMap &arguments = {});

    // The location of the topmost routed page (dialogs have none).
    QString location() const;
    int depth() const { return int(m_stack.size()); }
    const QList<Page> &stack() const { return m_stack; }
    PageStackModel *pages() { return &m_model; }
    // For views: the stack as plain values, bottom first.
    Q_INVOKABLE QVariantList pageList() const;

    // "/verify-code?email=a%2Bb%40c.d" for ("verify-code", {email: "a+b@c.d"}); empty for an unknown name.
    QString locationForName(const QString &name, const QVariantMap &queryParameters) const;

Q_SIGNALS:
    void stackChanged();
    void locationChanged();

private:
    struct Pending;
    QString redirected(const QString &location) const;
    QList<Page> pagesFor(const QString &location);
    Page &withNewKey(Page &page);
    QCoro::Task<QVariant> pushPage(Page page);
    void setStack(QList<Page> stack);
    void complete(const Page &page, const QVariant &result);

    RouteTable m_routes;
    std::function<bool()> m_hasSession;
    QList<Page> m_stack;
    PageStackModel m_model;
    std::unordered_map<quint64, std::shared_ptr<Pending>> m_pending;
    quint64 m_nextKey = 1;
};

} // namespace veln
