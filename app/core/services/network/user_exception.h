#pragma once

#include <QStringList>

#include <exception>

namespace veln {

// The backend's own error messages from a failure envelope, in the order received.
// It has no text of its own; screens show its first message.
class UserException : public std::exception
{
public:
    explicit UserException(QStringList errors) : m_errors(std::move(errors)) { }
    const QStringList &errors() const { return m_errors; }
    const char *what() const noexcept override { return "UserException"; }

private:
    QStringList m_errors;
};

} // namespace veln
