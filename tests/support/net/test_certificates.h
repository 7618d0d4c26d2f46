#pragma once

#include <QString>

namespace veln::test {

// A throwaway CA and a server certificate for 127.0.0.1/localhost, made once per test process
// with the openssl command-line tool in a temporary folder.
struct TestCertificates
{
    QString caCertificatePath;
    QString serverCertificatePath;
    QString serverKeyPath;

    // Throws std::runtime_error when openssl fails.
    static const TestCertificates &instance();
};

} // namespace veln::test
