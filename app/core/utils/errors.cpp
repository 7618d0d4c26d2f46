#include "utils/errors.h"

namespace veln {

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

} // namespace veln
