#pragma once

#include "utils/errors.h"

#include <QCborValue>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veln {

class BinaryMessenger;

struct MethodCall
{
    QString method;
    QCborValue arguments;
};

// The outcome of a method call as the caller sees it.
struct MethodReply
{
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QCborValue value;       // success
    QString code;           // error
    QString message;        // error
    QCborValue details;     // error

    static MethodReply success(QCborValue value = {});
    static MethodReply error(QString code, QString message, QCborValue details = {});
    static MethodReply notImplemented();
};

// The standard method-call encoding, CBOR through QCborValue:
// call = {"method": text, "args": value}; reply = [0, value] | [1, code, message, details];
// an empty reply means no handler took the call (not implemented).
namespace MethodCodec {
QByteArray encodeCall(const MethodCall &call);
// Nothing for bytes that are not one complete CBOR map with a text "method".
std::optional<MethodCall> decodeCall(const QByteArray &bytes);
QByteArray encodeReply(const MethodReply &reply);
MethodReply decodeReply(const QByteArray &bytes);
}

// Thrown by invokeMethod() for an error reply.
class PlatformException : public VelnError
{
public:
    PlatformException(QString code, QString message, QCborValue details = {});
    QString code;
    QString errorMessage;
    QCborValue details;
};

// Thrown by invokeMethod() when the other side has no handler for the method.
class MissingPluginException : public VelnError
{
public:
    explicit MissingPluginException(const QString &method, const QString &channel);
};

// The handler side's answer: exactly one of success / error / notImplemented, once.
class MethodResult
{
public:
    explicit MethodResult(std::function<void(const QByteArray &)> reply);
    void success(const QCborValue &value = {}) const;
    void error(const QString &code, const QString &message, const QCborValue &details = {}) const;
    void notImplemented() const;

private:
    std::shared_ptr<std::function<void(const QByteArray &)>> m_reply;
};

// A named channel of method calls over the messenger.
class MethodChannel
{
public:
    using Handler = std::function<void(const MethodCall &call, const MethodResult &result)>;

    MethodChannel(QString name, BinaryMessenger *messenger);

    const QString &name() const { return m_name; }

    // The reply as it came; never throws.
    QCoro::Task<MethodReply> call(QString method, QCborValue arguments = {});
    // Success value, or throws PlatformException / MissingPluginException.
    QCoro::Task<QCborValue> invokeMethod(QString method, QCborValue arguments = {});

    void setMethodCallHandler(Handler handler);

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};

} // namespace veln
