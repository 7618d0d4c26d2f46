#pragma once

#include <QObject>

namespace veln::test {

// Something a fake's coroutine waits on until the test opens it. Its signal is a public one:
// awaiting a signal that carries QPrivateSignal through QCoro binds a null reference.
class Gate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

} // namespace veln::test
