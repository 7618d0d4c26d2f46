#pragma once

#include <QString>

#include <stdexcept>

namespace veln {

// Base of the application's thrown failures: what() is the failure's text form.
class VelnError : public std::runtime_error
{
public:
    explicit VelnError(const QString &message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromStdString(what()); }
};

// A value of the right type but an unacceptable content (e.g. a server "status" of 2).
class FormatError : public VelnError
{
public:
    using VelnError::VelnError;
};

// A value that is missing or of the wrong JSON type where a record requires it.
class TypeError : public VelnError
{
public:
    using VelnError::VelnError;
};

// The text form of any caught exception, for log lines and reports.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);

} // namespace veln
