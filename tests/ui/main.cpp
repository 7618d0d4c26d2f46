// Runs the QML test cases of the UI kit with the application's Controls style and fonts.
#include "resources/app_theme.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { veln::AppTheme::install(); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_ui_kit, Setup)

#include "main.moc"
