#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace veln {

// Operations on a time span.
class DurationFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // "HH:MM:SS": whole hours (not wrapped at 24, more digits when needed), minutes within the
    // hour, seconds within the minute, each at least two digits; sub-second parts are dropped.
    // A negative span (a clock set back under a running timer) shows as 00:00:00.
    static QString formatTime(std::chrono::microseconds span);
    // For QML: the span in milliseconds.
    Q_INVOKABLE QString formatTime(double milliseconds) const;

    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit DurationFormat(QObject *parent = nullptr) : QObject(parent) { }
};

} // namespace veln
