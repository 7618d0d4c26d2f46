#include "utils/errors.h"

#include <typeinfo>

namespace veln {

VelnError::VelnError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_stackTrace(StackTrace::capture(1))
    , m_raisedAt(QDateTime::currentDateTimeUtc())
{
}

QString errorText(const std::exception &error)
{
    return QString::fromStdString(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return QString();
}

QString errorTypeName(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return StackTrace::demangle(typeid(e).name());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

StackTrace stackTraceOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const VelnError &e) {
        if (!e.stackTrace().isEmpty())
            return e.stackTrace();
    } catch (...) {
    }
    return StackTrace::capture(1);
}

} // namespace veln
