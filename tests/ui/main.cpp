// Runs the QML test cases of the UI kit with the application's Controls style and fonts.
#include "theme/app_theme.h"
#include "router/router.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { veln::AppTheme::install(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The application frame draws the router's stack; an empty route table is enough here.
        m_router.attachTo(engine);
    }

private:
    veln::Router m_router{veln::RouteTable(std::vector<veln::Route>{})};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_ui_kit, Setup)

#include "main.moc"
