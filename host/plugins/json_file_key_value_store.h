#pragma once

#include "platform/key_value_store.h"

#include <QHash>
#include <QObject>
#include <QTimer>

namespace veln {

// Preferences as one JSON object in a file. Everything is read once at open(); writes change
// memory at once and are flushed together on the next turn of the event loop, through
// QSaveFile so that a crash or kill mid-write leaves the previous file intact, never a torn one.
class JsonFileKeyValueStore : public QObject, public KeyValueStore
{
    Q_OBJECT
public:
    explicit JsonFileKeyValueStore(QString filePath, QObject *parent = nullptr);
    ~JsonFileKeyValueStore() override;

    // The default location: "preferences.json" in the application data folder (or dataDirectory).
    static QString defaultFilePath(const QString &dataDirectory);

    QCoro::Task<void> open() override;
    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;

    const QString &filePath() const { return m_filePath; }
    // Writes pending changes now (also done on destruction). Returns false when the write failed.
    bool flush();

Q_SIGNALS:
    void flushed(bool ok);

private:
    void scheduleWrite();
    void removeStaleTemporaryFiles();

    QString m_filePath;
    QHash<QString, Value> m_values;
    QTimer m_writeTimer;
    bool m_opened = false;
    bool m_dirty = false;
};

} // namespace veln
