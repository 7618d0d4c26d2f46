#include "plugins/crash_handler.h"

#include "plugins/json_file_key_value_store.h"
#include "utils/report_scrubber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace veln {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = int(std::size(kSignals));
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler reads, formatted in advance.
char g_reportPath[4096];
char g_preamble[1024];
size_t g_preambleLength = 0;
char g_exceptionType[256];
char g_exceptionText[1024];
volatile sig_atomic_t g_haveException = 0;
volatile sig_atomic_t g_handling = 0;
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;

void copyText(char *target, size_t size, const QByteArray &text)
{
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// The handler's own formatting: no printf (not async-signal-safe), only a buffer on the stack.
void writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, unsigned long long value)
{
    char digits[24];
    int at = int(sizeof digits);
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    writeAll(fd, digits + at, sizeof digits - size_t(at));
}

void handleSignal(int signal, siginfo_t *info, void *)
{
    // A second crash while writing (or in another thread) must not write over the first.
    if (g_handling == 0) {
        g_handling = 1;
        const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, g_preamble, g_preambleLength);
            writeText(fd, "signal: ");
            writeNumber(fd, (unsigned long long)signal);
            writeText(fd, "\ncode: ");
            writeNumber(fd, (unsigned long long)(info ? info->si_code : 0) & 0xffffffffULL);
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            writeText(fd, "\ntime-ms: ");
            writeNumber(fd, (unsigned long long)now.tv_sec * 1000ULL + (unsigned long long)now.tv_nsec / 1000000ULL);
            writeText(fd, "\n");
            if (g_haveException) {
                writeText(fd, "exception-type: ");
                writeText(fd, g_exceptionType);
                writeText(fd, "\nexception-text: ");
                writeText(fd, g_exceptionText);
                writeText(fd, "\n");
            }
            writeText(fd, "frames:\n");
            void *frames[kMaxFrames];
            const int count = ::backtrace(frames, kMaxFrames);
            // Frame 0 is this handler, 1 the kernel's return trampoline, 2 the interrupted
            // instruction. The rest are return addresses, which point past their call: when the
            // call is a function's last instruction (a call of abort(), say) that is already the
            // next function. One byte back is inside the call, and names the caller.
            for (int i = 3; i < count; ++i)
                frames[i] = static_cast<char *>(frames[i]) - 1;
            if (count > 1)
                ::backtrace_symbols_fd(frames + 1, count - 1, fd);
            writeText(fd, "end\n");
            ::close(fd);
        }
    }
    // End as the signal would have without us: the previous handler (often the default
    // action, a core dump) runs when this returns.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

// An exception that nobody catches ends in std::terminate before the stack is unwound, so the
// SIGABRT that follows still shows where it was thrown. Here is not a signal handler: the
// exception's type and (scrubbed) text are put aside for it.
[[noreturn]] void handleTerminate()
{
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        copyText(g_exceptionType, sizeof g_exceptionType, QByteArray(type->name()));
        try {
            throw;
        } catch (const std::exception &error) {
            QByteArray text = ReportScrubber::scrub(QString::fromUtf8(error.what())).toUtf8();
            text.replace('\n', ' ');
            copyText(g_exceptionText, sizeof g_exceptionText, text);
        } catch (...) {
        }
        g_haveException = 1;
    }
    if (g_previousTerminate && g_previousTerminate != &handleTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

QString CrashHandler::defaultReportPath(const QString &dataDirectory)
{
    return QFileInfo(JsonFileKeyValueStore::defaultFilePath(dataDirectory)).dir().filePath(QStringLiteral("crash-report.txt"));
}

bool CrashHandler::installed()
{
    return g_installed;
}

void CrashHandler::install(const QString &reportPath)
{
    QDir().mkpath(QFileInfo(reportPath).absolutePath());
    copyText(g_reportPath, sizeof g_reportPath, QFile::encodeName(reportPath));
    const QByteArray preamble =
        QByteArrayLiteral("veln-crash-report 1\nversion: " VELN_APP_VERSION "\nos-name: ")
        + QSysInfo::productType().toUtf8() + "\nos-version: " + QSysInfo::productVersion().toUtf8()
        + "\nkernel: " + QSysInfo::kernelType().toUtf8() + ' ' + QSysInfo::kernelVersion().toUtf8()
        + "\npid: " + QByteArray::number(::getpid()) + '\n';
    copyText(g_preamble, sizeof g_preamble, preamble);
    g_preambleLength = std::strlen(g_preamble);
    if (g_installed)
        return;
    g_installed = true;

    // Loads the unwinder now rather than in the handler.
    void *warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t stack{};
    stack.ss_sp = std::malloc(kAltStackSize);
    stack.ss_size = kAltStackSize;
    if (stack.ss_sp)
        ::sigaltstack(&stack, nullptr);

    struct sigaction action
    { };
    action.sa_sigaction = &handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_previousTerminate = std::set_terminate(&handleTerminate);
}

} // namespace veln
