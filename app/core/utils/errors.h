#pragma once

#include "utils/stack_trace.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <stdexcept>

namespace veln {

// Base of the application's thrown failures: what() is the failure's text form. Each one keeps
// the stack and the time at which it was made, so that an error report shows where the
// failure arose rather than where it was finally caught.
class VelnError : public std::runtime_error
{
public:
    // Out of line, so that the frame it skips is always its own.
    explicit VelnError(const QString &message);
    QString message() const { return QString::fromStdString(what()); }
    const StackTrace &stackTrace() const { return m_stackTrace; }
    const QDateTime &raisedAt() const { return m_raisedAt; }

private:
    StackTrace m_stackTrace;
    QDateTime m_raisedAt;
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
// The dynamic type of a caught exception, readable ("veln::HttpError"); "unknown" for a
// thrown value that is not a std::exception.
QString errorTypeName(std::exception_ptr error);
// The stack a failure arose on: a VelnError's own, else the caller's (where it was caught).
StackTrace stackTraceOf(std::exception_ptr error);

} // namespace veln
