#pragma once

#include "platform/key_value_store.h"

#include <QHash>
#include <memory>
#include <QObject>
#include <QTimer>

class QThread;

namespace veln {

// Preferences as one JSON object in a file. Everything is read once at open(); writes change
// memory at once and are flushed together on the next turn of the event loop, through
// QSaveFile so that a crash or kill mid-write leaves the previous file intact, never a torn one.
// That flush runs on a thread of its own: the file holds the server catalogue (megabytes for a
// large one) and QSaveFile syncs it to disk before the rename, which takes tens of milliseconds
// that the interface's frames should not wait for. One write runs at a time, each of the newest
// values.
class JsonFileKeyValueStore : public QObject, public KeyValueStore
{
    Q_OBJECT
public:
    explicit JsonFileKeyValueStore(QString filePath, QObject *parent = nullptr);
    ~JsonFileKeyValueStore() override;

    // The values of a preferences file's text; none when the text is not one JSON object.
    static std::optional<QHash<QString, Value>> parse(const QByteArray &text);

    // The default location: "preferences.json" in the application data folder (or dataDirectory).
    static QString defaultFilePath(const QString &dataDirectory);

    QCoro::Task<void> open() override;
    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;
    quint64 changeMark() const override { return m_changes; }
    quint64 persistedMark() const override { return m_persisted; }

    const QString &filePath() const { return m_filePath; }
    // Writes pending changes now, after any write under way (also done on destruction). Returns
    // false when the write failed.
    bool flush();

Q_SIGNALS:
    void flushed(bool ok);

private:
    struct WriteResult
    {
        bool ok = false;
        QString error;
        quint64 mark = 0; // the changes this write held
    };

    void scheduleWrite();
    void writeInBackground();
    void finishBackgroundWrite();
    void report(const WriteResult &result);
    void removeStaleTemporaryFiles();
    static WriteResult write(const QString &filePath, const QHash<QString, Value> &values);

    QString m_filePath;
    QHash<QString, Value> m_values;
    QTimer m_writeTimer;
    bool m_opened = false;
    bool m_dirty = false;
    quint64 m_changes = 0;
    quint64 m_persisted = 0;
    QThread *m_writer = nullptr;
    std::shared_ptr<WriteResult> m_writerResult;
};

} // namespace veln
