#include "services/validator_service.h"

#include <QRegularExpression>

namespace veln {

bool ValidatorService::isValidEmail(const QString &text)
{
    // Anchored at both ends; `$` is replaced by `\z` so that a trailing newline is not accepted.
    static const QRegularExpression rule(
        QStringLiteral(
            R"(^(([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))\z)"),
        QRegularExpression::UseUnicodePropertiesOption); // white space as wide as Unicode's
    return rule.match(text).hasMatch();
}

} // namespace veln
