#pragma once

#include <QString>

class QLoggingCategory;

namespace veln {

// Mix-in that gives a class a tagged debug log: every line is "<tag>: <message>".
// The tag is the concrete class's name, given once by the class itself. Each tag is a Qt
// logging category, "veln.<tag in lower case>" (e.g. "veln.vpnservice"), at the info level, so
// a user can silence or pick lines with QT_LOGGING_RULES ("veln.*=false;veln.vpnservice=true").
class Logger
{
public:
    explicit Logger(QString tag);

    const QString &tag() const { return m_tag; }
    void log(const QString &message) const;

    // The category of a tag (made on first use, kept for the life of the process).
    static const QLoggingCategory &categoryOf(const QString &tag);

private:
    QString m_tag;
    const QLoggingCategory *m_category;
};

// A line printed without a tag, for the few places that write the console directly; its
// category is "veln".
void printLine(const QString &line);

} // namespace veln
