#pragma once

#include <QTranslator>

namespace veln {

class Translator;

// Answers qsTr() in QML (and any QCoreApplication::translate call) from the current
// translation table. The source text is the translation key.
class TableTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit TableTranslator(const Translator &owner, QObject *parent = nullptr);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // Contexts of Qt's own classes ("QPlatformTheme", "QShortcut") ask for texts our tables do not
    // hold; those fall through to Qt's own text without a missing-key warning.
    static bool isQtContext(const char *context);

private:
    const Translator &m_owner;
};

} // namespace veln
