#pragma once

#include <QString>

namespace veln {

// Mix-in that gives a class a tagged debug log: every line is "<tag>: <message>".
// The tag is the concrete class's name, given once by the class itself.
class Logger
{
public:
    explicit Logger(QString tag) : m_tag(std::move(tag)) { }

    const QString &tag() const { return m_tag; }
    void log(const QString &message) const;

private:
    QString m_tag;
};

// A line printed without a tag, for the few places that write the console directly.
void printLine(const QString &line);

} // namespace veln
