#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace veln {

class PluginMissingError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The platform facilities the host registers for the client, each under its interface type
// and a registration key. The client looks a facility up by interface and never learns which
// implementation it got (the real one in the host, a fake in tests).
class PluginRegistry
{
public:
    template<typename I, typename Impl>
    void registerPlugin(const QString &key, std::unique_ptr<Impl> plugin)
    {
        static_assert(std::is_base_of_v<I, Impl>);
        std::shared_ptr<I> shared(std::move(plugin));
        add(typeid(I), key, std::static_pointer_cast<void>(shared));
    }

    template<typename I>
    I &get() const
    {
        return *static_cast<I *>(find(typeid(I)));
    }

    template<typename I>
    bool has() const { return m_plugins.count(typeid(I)) != 0; }

    // Registration keys in the order the host registered them.
    const QStringList &keys() const { return m_keys; }

private:
    void add(std::type_index type, const QString &key, std::shared_ptr<void> plugin);
    void *find(std::type_index type) const;

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_plugins;
    QStringList m_keys;
};

} // namespace veln
