#pragma once

#include "platform/version_source.h"

namespace veln::test {

// An installed version chosen by the test.
class FixedAppVersion : public AppVersion
{
public:
    explicit FixedAppVersion(QString version = QStringLiteral("1.0.0")) : m_version(std::move(version)) { }
    QString version() const override { return m_version; }
    void setVersion(QString version) { m_version = std::move(version); }

private:
    QString m_version;
};

} // namespace veln::test
