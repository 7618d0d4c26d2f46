#include "utils/service_registry.h"

#include <QDebug>

#include <cstdlib>
#include <cxxabi.h>

namespace veln {

namespace {

QByteArray readableName(std::type_index type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QByteArray name = status == 0 && demangled ? QByteArray(demangled) : QByteArray(type.name());
    std::free(demangled);
    return name;
}

[[noreturn]] void programmingError(std::type_index type, const char *why)
{
    const QByteArray message = "ServiceRegistry: " + readableName(type) + ' ' + why;
    qCritical("%s", message.constData());
    throw RegistryError(message.toStdString());
}

} // namespace

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::resetForTesting()
{
    // Destroy in reverse order of registration is not guaranteed by an unordered map, and
    // services may reference one another; release them one by one with the map already empty.
    auto entries = std::move(m_entries);
    m_entries.clear();
    entries.clear();
}

void ServiceRegistry::put(std::type_index type, Entry entry)
{
    m_entries.insert_or_assign(type, std::move(entry));
}

ServiceRegistry::Entry &ServiceRegistry::find(std::type_index type)
{
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        programmingError(type, "is not registered; start-up must register it before anything looks it up");
    return it->second;
}

void *ServiceRegistry::shared(std::type_index type)
{
    return sharedPointer(type).get();
}

std::shared_ptr<void> ServiceRegistry::sharedPointer(std::type_index type)
{
    Entry &entry = find(type);
    if (entry.lifetime == Lifetime::Factory)
        programmingError(type, "is registered as a factory; look it up with create()");
    if (!entry.instance)
        entry.instance = entry.create();
    return entry.instance;
}

void *ServiceRegistry::factory(std::type_index type)
{
    Entry &entry = find(type);
    if (entry.lifetime != Lifetime::Factory)
        programmingError(type, "is not registered as a factory; look it up with get()");
    return entry.instance.get();
}

} // namespace veln
