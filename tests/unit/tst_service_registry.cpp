/*
 * Checks the registry that hands out services by type, through its three kinds of registration: a
 * factory, a lazily built singleton and a ready-made singleton. The registry is one object for the
 * whole process, so it is cleared before each test, together with the construction count that
 * tells when and how often something was built. Factories are looked up with create() and
 * singletons with get(), and the wrong pairing must throw.
 */
#include "utils/service_registry.h"

#include <QtTest>

using namespace veln;

namespace {
struct Counter
{
    static inline int made = 0;
    Counter() { ++made; }
    virtual ~Counter() = default;
};
struct Interface
{
    virtual ~Interface() = default;
    virtual QString name() const = 0;
};
struct Implementation : Interface
{
    QString name() const override { return QStringLiteral("impl"); }
};
// No test may register this type, and its name must turn up in the lookup error.
struct NeverRegistered
{
};
} // namespace

class TestServiceRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        ServiceRegistry::instance().resetForTesting();
        Counter::made = 0;
    }

    void factoryMakesANewInstanceEachLookup()
    {
        auto &registry = ServiceRegistry::instance();
        registry.registerFactory<Counter>([] { return std::make_unique<Counter>(); });
        // Registering alone must not run the factory.
        QCOMPARE(Counter::made, 0);
        auto first = registry.create<Counter>();
        auto second = registry.create<Counter>();
        QVERIFY(first.get() != second.get());
        QCOMPARE(Counter::made, 2);
    }

    void lazySingletonIsBuiltOnFirstLookupThenShared()
    {
        auto &registry = ServiceRegistry::instance();
        registry.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); });
        QCOMPARE(Counter::made, 0);
        Counter *first = &registry.get<Counter>();
        QCOMPARE(Counter::made, 1);
        QCOMPARE(&registry.get<Counter>(), first);
        QCOMPARE(Counter::made, 1);
    }

    void singletonIsFoundUnderItsInterface()
    {
        auto &registry = ServiceRegistry::instance();
        auto implementation = std::make_unique<Implementation>();
        // The address is taken before ownership moves to the registry, so the lookup can be shown
        // to return this very object.
        Implementation *raw = implementation.get();
        registry.registerSingleton<Interface>(std::move(implementation));
        QCOMPARE(&registry.get<Interface>(), raw);
        QCOMPARE(registry.get<Interface>().name(), QStringLiteral("impl"));
        // Registration goes by the exact type given, so the concrete class is not found although
        // its instance is there.
        QVERIFY(!registry.isRegistered<Implementation>());
    }

    void unregisteredLookupFailsNamingTheType()
    {
        try {
            ServiceRegistry::instance().get<NeverRegistered>();
            QFAIL("lookup of an unregistered type returned");
        } catch (const RegistryError &error) {
            QVERIFY2(QByteArray(error.what()).contains("NeverRegistered"), error.what());
        }
    }

    void wrongKindOfLookupFails()
    {
        auto &registry = ServiceRegistry::instance();
        registry.registerFactory<Counter>([] { return std::make_unique<Counter>(); });
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.get<Counter>());
        registry.registerLazySingleton<Implementation>([] { return std::make_unique<Implementation>(); });
        QVERIFY_THROWS_EXCEPTION(RegistryError, registry.create<Implementation>());
    }
};

QTEST_GUILESS_MAIN(TestServiceRegistry)
#include "tst_service_registry.moc"
