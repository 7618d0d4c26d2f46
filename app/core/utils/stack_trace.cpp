#include "utils/stack_trace.h"

#include <QFileInfo>
#include <QStringList>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace veln {

namespace {

constexpr int kMaxFrames = 64;

} // namespace

StackTrace StackTrace::capture(int skip)
{
    void *addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    StackTrace trace;
    for (int i = 1 + skip; i < count; ++i)
        trace.m_addresses.push_back(addresses[i]);
    return trace;
}

QString StackTrace::demangle(const char *symbol)
{
    if (!symbol || !*symbol)
        return QString();
    int status = 0;
    char *readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && readable ? readable : symbol);
    std::free(readable);
    return name;
}

QList<StackTrace::Frame> StackTrace::frames() const
{
    if (m_symbolised)
        return m_frames;
    for (void *address : m_addresses) {
        // A return address points just past its call; the byte before it is inside the call,
        // which names the caller even when the call is the function's last instruction.
        void *call = static_cast<char *>(address) - 1;
        Frame frame;
        frame.instructionAddress = quint64(reinterpret_cast<quintptr>(call));
        Dl_info info{};
        if (dladdr(call, &info) != 0) {
            frame.function = demangle(info.dli_sname);
            // Only the file name: full paths would disclose where the program was built or
            // installed (and the user's home folder).
            frame.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            frame.imageAddress = quint64(reinterpret_cast<quintptr>(info.dli_fbase));
        }
        m_frames.append(frame);
    }
    m_symbolised = true;
    return m_frames;
}

QString StackTrace::toString() const
{
    QStringList lines;
    for (const Frame &frame : frames())
        lines << QStringLiteral("%1 %2 0x%3")
                     .arg(frame.module, frame.function, QString::number(frame.instructionAddress, 16));
    return lines.join(QLatin1Char('\n'));
}

} // namespace veln
