#include "plugins/json_file_key_value_store.h"

#include "utils/errors.h"
#include "utils/log_category.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcJsonFileKeyValueStore, "JsonFileKeyValueStore")

// Integers are tagged so that a stored 64-bit value never passes through a double.
constexpr auto kIntTag = "$int";

QJsonValue encode(const KeyValueStore::Value &value)
{
    if (std::holds_alternative<bool>(value))
        return std::get<bool>(value);
    if (std::holds_alternative<qint64>(value))
        return QJsonObject{{QLatin1String(kIntTag), QString::number(std::get<qint64>(value))}};
    return std::get<QString>(value);
}

std::optional<KeyValueStore::Value> decode(const QJsonValue &json)
{
    if (json.isBool())
        return KeyValueStore::Value(json.toBool());
    if (json.isString())
        return KeyValueStore::Value(json.toString());
    if (json.isObject()) {
        bool ok = false;
        const qint64 number = json.toObject().value(QLatin1String(kIntTag)).toString().toLongLong(&ok);
        if (ok)
            return KeyValueStore::Value(number);
    }
    return std::nullopt;
}

} // namespace

JsonFileKeyValueStore::JsonFileKeyValueStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(0);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { writeInBackground(); });
}

JsonFileKeyValueStore::~JsonFileKeyValueStore()
{
    finishBackgroundWrite();
    if (m_dirty)
        flush();
}

QString JsonFileKeyValueStore::defaultFilePath(const QString &dataDirectory)
{
    const QString folder =
        dataDirectory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataDirectory;
    return folder + QStringLiteral("/preferences.json");
}

QCoro::Task<void> JsonFileKeyValueStore::open()
{
    // Both the translator (for "locale") and the preferences service open the store; the
    // file is read once.
    if (m_opened)
        co_return;
    removeStaleTemporaryFiles();
    QFile file(m_filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw VelnError(QStringLiteral("Cannot open preferences %1: %2").arg(m_filePath, file.errorString()));
        if (std::optional<QHash<QString, Value>> values = parse(file.readAll())) {
            m_values = std::move(*values);
        } else {
            // Writes are atomic, so this is a file someone else damaged. Keep it aside rather
            // than refusing to start forever, and begin again with defaults.
            const QString aside = m_filePath + QStringLiteral(".corrupt");
            QFile::remove(aside);
            QFile::rename(m_filePath, aside);
            qCWarning(lcJsonFileKeyValueStore).noquote() << QStringLiteral("Unreadable preferences moved to ") + aside;
        }
    }
    m_opened = true;
}

std::optional<QHash<QString, KeyValueStore::Value>> JsonFileKeyValueStore::parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, Value> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value of a type this store never writes is left out, not the whole file.
        if (auto value = decode(it.value()))
            values.insert(it.key(), *value);
    }
    return values;
}

// QSaveFile writes next to the file, as "<name>.XXXXXX", and renames that over the file on
// commit. A process killed between the two leaves the temporary behind: a complete older state,
// e-mail address and catalogue included, that nothing else would ever remove.
void JsonFileKeyValueStore::removeStaleTemporaryFiles()
{
    // QSaveFile's temporary is "<name>.XXXXXX": six letters or digits. Matched by hand: the
    // folder is small, and a pattern (or a name filter, which Qt turns into one) is compiled
    // afresh on every open.
    const QFileInfo info(m_filePath);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const auto isTemporary = [&prefix](const QString &name) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            return false;
        return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                           [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
    };
    const QDir folder = info.absoluteDir();
    for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System); it.hasNext();) {
        const QString name = QFileInfo(it.next()).fileName();
        if (isTemporary(name) && QFile::remove(folder.filePath(name)))
            qCWarning(lcJsonFileKeyValueStore).noquote() << QStringLiteral("Removed an unfinished write: ") + name;
    }
}

std::optional<KeyValueStore::Value> JsonFileKeyValueStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it.value();
}

void JsonFileKeyValueStore::setValue(const QString &key, const Value &value)
{
    m_values.insert(key, value);
    scheduleWrite();
}

void JsonFileKeyValueStore::remove(const QString &key)
{
    if (m_values.remove(key))
        scheduleWrite();
}

void JsonFileKeyValueStore::scheduleWrite()
{
    ++m_changes;
    m_dirty = true;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

bool JsonFileKeyValueStore::flush()
{
    finishBackgroundWrite();
    m_writeTimer.stop();
    m_dirty = false;
    WriteResult result = write(m_filePath, m_values);
    result.mark = m_changes;
    report(result);
    return result.ok;
}

void JsonFileKeyValueStore::writeInBackground()
{
    // A write under way takes these changes up when it ends (m_dirty stays set).
    if (m_writer || !m_dirty)
        return;
    m_dirty = false;
    // The values are implicitly shared: the copy costs nothing and the thread reads only it.
    auto result = std::make_shared<WriteResult>();
    m_writerResult = result;
    m_writer = QThread::create([path = m_filePath, values = m_values, mark = m_changes, result] {
        *result = write(path, values);
        result->mark = mark;
    });
    QThread *writer = m_writer;
    connect(writer, &QThread::finished, this, [this, writer] {
        if (m_writer == writer) // not already finished by flush()
            finishBackgroundWrite();
        if (m_dirty && !m_writeTimer.isActive())
            m_writeTimer.start();
    });
    writer->start(QThread::LowPriority);
}

void JsonFileKeyValueStore::finishBackgroundWrite()
{
    if (!m_writer)
        return;
    m_writer->wait();
    delete std::exchange(m_writer, nullptr);
    report(*std::exchange(m_writerResult, nullptr));
}

void JsonFileKeyValueStore::report(const WriteResult &result)
{
    if (result.ok) {
        m_persisted = std::max(m_persisted, result.mark);
    } else {
        qCWarning(lcJsonFileKeyValueStore).noquote() << QStringLiteral("Failed to write preferences: ") + result.error;
    }
    Q_EMIT flushed(result.ok);
}

JsonFileKeyValueStore::WriteResult JsonFileKeyValueStore::write(const QString &filePath,
                                                                const QHash<QString, Value> &values)
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), encode(it.value()));
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
        ok = file.commit();
    }
    return {ok, ok ? QString() : file.errorString()};
}

} // namespace veln
