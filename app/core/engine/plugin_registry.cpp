#include "engine/plugin_registry.h"

namespace veln {

void PluginRegistry::add(std::type_index type, const QString &key, std::shared_ptr<void> plugin)
{
    m_plugins.insert_or_assign(type, std::move(plugin));
    m_keys.removeAll(key);
    m_keys.append(key);
}

void *PluginRegistry::find(std::type_index type) const
{
    auto it = m_plugins.find(type);
    if (it == m_plugins.end())
        throw PluginMissingError(std::string("no platform plug-in registered for ") + type.name());
    return it->second.get();
}

} // namespace veln
