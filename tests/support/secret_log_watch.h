#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace veln::dev {
class DevBackend;
}

namespace veln::test {

// Watches the client's log for secrets while it exists: every Qt message of the process as it is
// raised, before the console scrubs it, and every line written to the console directly, except
// the development backend's own console (its logging category: that console stands in for the
// backend's server log, so what it prints is where it belongs). A secret handed to the log fails
// the watch even where the console's scrubbing would have hidden it.
//
// The secrets are those the development backend hands out or is shown while it is watched
// (watch()): access and refresh tokens, e-mail codes, server passwords and Authorization values.
// While a watch exists it is the active one, and fixtures that start a backend attach it
// (watchActive()), so a test only creates the watch and checks leaks() at the end.
class SecretLogWatch
{
public:
    SecretLogWatch();
    ~SecretLogWatch();
    SecretLogWatch(const SecretLogWatch &) = delete;
    SecretLogWatch &operator=(const SecretLogWatch &) = delete;

    void watch(dev::DevBackend &backend);
    static void watchActive(dev::DevBackend &backend);
    void addSecret(const QString &secret);

    // The client's lines that hold a secret, each secret shown as "<secret>"; empty when none.
    QStringList leaks() const;
    int lineCount() const;
    int secretCount() const;

    // What is wrong with the watch so far, empty when nothing: a line that held a secret, or no
    // secret to look for at all (a watch that never saw one proves nothing, so it fails too).
    QString verdict() const;

    // Ends the watch of one test function (its cleanup()): prints what was checked, and the
    // test fails on its verdict.
    static void endAndVerify(std::optional<SecretLogWatch> &watch);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace veln::test
