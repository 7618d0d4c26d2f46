#pragma once

#include <QStringList>

namespace veln::test {

// Collects every console line written while it exists (scrubbed, as the console writes it). The
// console is Qt's message handler while a capture exists, in place of the test library's own.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear();

private:
    struct State;
    State *m_state;
    int m_observer = 0;
};

} // namespace veln::test
