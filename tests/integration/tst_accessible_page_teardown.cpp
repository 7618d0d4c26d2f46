// A page that leaves the router's stack takes every accessible interface of its items with it.
// A screen reader walks the tree while a page slides out; an interface that outlives the item it
// stands for (Qt 6.4's link children of a Text with links keep a bare pointer to the Text) is
// reached through its id after the item is freed and crashes the application. The walk here is
// the one the AT-SPI bridge makes for a client: every child of every interface, from the window.
#include "support/dev_app_world.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

using veln::test::DevAppWorld;

namespace {

struct Node
{
    QAccessible::Id id = 0;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QStringList actions;
};

bool inside(QObject *object, QQuickItem *page)
{
    for (auto *item = qobject_cast<QQuickItem *>(object); item; item = item->parentItem()) {
        if (item == page)
            return true;
    }
    return false;
}

// The interfaces of the page's part of the tree, as a client reaches them; an interface without
// an object of its own belongs to the page when its parent does.
void walk(QAccessibleInterface *iface, QQuickItem *page, bool underPage, QList<Node> *nodes, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const bool mine = iface->object() ? inside(iface->object(), page) : underPage;
    if (mine) {
        QStringList actions;
        if (QAccessibleActionInterface *action = iface->actionInterface())
            actions = action->actionNames();
        nodes->append({QAccessible::uniqueId(iface), iface->role(), iface->text(QAccessible::Name), actions});
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), page, mine, nodes, depth + 1);
}

QList<Node> treeOf(DevAppWorld &world, QQuickItem *page)
{
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(&world.window()), page, false, &nodes);
    return nodes;
}

QQuickItem *currentPage(DevAppWorld &world)
{
    QObject *view = world.routerView();
    return view ? qvariant_cast<QQuickItem *>(view->property("currentItem")) : nullptr;
}

// The screen on top has finished sliding in (its page holder rests at x = 0).
bool settled(DevAppWorld &world)
{
    QQuickItem *holder = currentPage(world);
    return holder && holder->x() == 0 && world.currentScreenItem();
}

} // namespace

class AccessiblePageTeardownTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leavingPageLeavesNoInterface();
};

// The privacy notice, its paragraph with two links, replaced by the security warning when the
// user agrees.
void AccessiblePageTeardownTest::leavingPageLeavesNoInterface()
{
    DevAppWorld world;
    DevAppWorld::Options options;
    options.localeName = QStringLiteral("en_US");
    QVERIFY2(world.start(options), qPrintable(world.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(&world.window()));
    QTRY_COMPARE_WITH_TIMEOUT(world.currentScreen(), QStringLiteral("PrivacyNoticeScreen"), 10000);
    QTRY_VERIFY(settled(world));

    QPointer<QQuickItem> page = currentPage(world);
    const QList<Node> nodes = treeOf(world, page);
    QVERIFY(std::any_of(nodes.cbegin(), nodes.cend(), [](const Node &n) {
        return n.role == QAccessible::StaticText && n.name.startsWith(QStringLiteral("Veln VPN is built to keep"));
    }));
    // The paragraph's two links and the footer's two, each pressable.
    QStringList links;
    for (const Node &n : nodes) {
        if (n.role == QAccessible::Link && n.actions.contains(QAccessibleActionInterface::pressAction()))
            links << n.name;
    }
    QCOMPARE(links, QStringList({QStringLiteral("Privacy Policy"), QStringLiteral("Privacy Policy"),
                                 QStringLiteral("Terms of Use"), QStringLiteral("Privacy Policy")}));

    QVERIFY(QMetaObject::invokeMethod(world.find(QStringLiteral("agreeButton")), "activated"));
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("SecurityWarningScreen"));
    QTRY_VERIFY(page.isNull());

    // Looked up by id only: an interface left behind would point at freed items. Items of the
    // page whose deletion is still queued (deleteLater) drop their interfaces when they go, so
    // the lookups are given a moment; an interface with no object of its own never goes.
    const auto leftBehind = [&nodes] {
        QStringList left;
        for (const Node &n : nodes) {
            if (QAccessible::accessibleInterface(n.id))
                left << QStringLiteral("%1 (role %2) '%3'").arg(n.id).arg(int(n.role)).arg(n.name);
        }
        return left;
    };
    QTRY_VERIFY_WITH_TIMEOUT(leftBehind().isEmpty(), 5000);
    const QStringList left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(QStringLiteral(", "))));
}

QTEST_MAIN(AccessiblePageTeardownTest)

#include "tst_accessible_page_teardown.moc"
