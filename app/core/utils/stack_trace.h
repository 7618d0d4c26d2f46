#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace veln {

// The return addresses of a thread's stack at one moment, innermost first, and their symbolised
// form for error reports. Capturing is cheap (addresses only); names are looked up on demand.
class StackTrace
{
public:
    struct Frame
    {
        QString function;               // demangled symbol name; empty when the object exports none
        QString module;                 // file name of the executable or shared object, never its path
        quint64 instructionAddress = 0; // inside the call (or the faulting instruction), not past it
        quint64 imageAddress = 0;       // load address of `module`; 0 when unknown
    };

    StackTrace() = default;
    explicit StackTrace(QList<Frame> frames) : m_frames(std::move(frames)), m_symbolised(true) { }

    // The calling thread's stack, without this function and `skip` further frames.
    static StackTrace capture(int skip = 0);

    bool isEmpty() const { return m_addresses.empty() && m_frames.isEmpty(); }
    // Innermost frame first.
    QList<Frame> frames() const;
    // One line per frame, for the log: "module function 0xaddress".
    QString toString() const;

    // A symbol name in its readable form; the input when it is not a mangled C++ name.
    static QString demangle(const char *symbol);

private:
    std::vector<void *> m_addresses;
    mutable QList<Frame> m_frames;
    mutable bool m_symbolised = false;
};

} // namespace veln
