#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace veln {

// Process-wide registry of long-lived services, looked up by type.
// Three lifetimes: a singleton handed in by start-up, a lazy singleton built on the first
// lookup and shared afterwards, and a factory that builds a fresh instance on every lookup.
// Nothing is ever unregistered; the registry owns its singletons for the life of the process.
//
// A lookup of a type nobody registered is a programming error: it throws RegistryError naming
// the type, which nothing in the application catches, rather than handing back something half-made.
class RegistryError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class ServiceRegistry
{
public:
    static ServiceRegistry &instance();

    // Registered under the interface I (e.g. AnalyticsService), built as Impl.
    template<typename I, typename Impl = I>
    void registerSingleton(std::unique_ptr<Impl> service)
    {
        static_assert(std::is_base_of_v<I, Impl>);
        std::shared_ptr<I> shared(std::move(service));
        put(typeid(I), Entry{Lifetime::Singleton, std::static_pointer_cast<void>(shared), {}});
    }

    template<typename T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> create)
    {
        put(typeid(T), Entry{Lifetime::LazySingleton, {}, [create]() -> std::shared_ptr<void> {
                                 return std::shared_ptr<T>(create());
                             }});
    }

    template<typename T>
    void registerFactory(std::function<std::unique_ptr<T>()> create)
    {
        // The factory function itself is what is stored; create<T>() casts it back.
        auto factory = std::make_shared<std::function<std::unique_ptr<T>()>>(std::move(create));
        put(typeid(T), Entry{Lifetime::Factory, std::static_pointer_cast<void>(factory), {}});
    }

    // Singletons and lazy singletons: the shared instance, owned by the registry.
    template<typename T>
    T &get()
    {
        return *static_cast<T *>(shared(typeid(T)));
    }

    // Singletons and lazy singletons: a share of the instance, for a holder that must be able to
    // rely on it for as long as the holder lives, whatever order things are torn down in.
    template<typename T>
    std::shared_ptr<T> share()
    {
        return std::static_pointer_cast<T>(sharedPointer(typeid(T)));
    }

    // Factories: a fresh instance. The registry keeps no reference; the caller holds the only one.
    template<typename T>
    std::unique_ptr<T> create()
    {
        return (*static_cast<std::function<std::unique_ptr<T>()> *>(factory(typeid(T))))();
    }

    template<typename T>
    bool isRegistered() const { return m_entries.count(typeid(T)) != 0; }

    // Tests start each case from an empty registry; the application never calls this.
    void resetForTesting();

private:
    enum class Lifetime { Singleton, LazySingleton, Factory };
    struct Entry
    {
        Lifetime lifetime;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> create;
    };

    void put(std::type_index type, Entry entry);
    void *shared(std::type_index type);
    std::shared_ptr<void> sharedPointer(std::type_index type);
    void *factory(std::type_index type);
    Entry &find(std::type_index type);

    std::unordered_map<std::type_index, Entry> m_entries;
};

} // namespace veln
