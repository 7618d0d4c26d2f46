#pragma once

#include "records/server_model.h"
#include "records/server_summary.h"
#include "services/ping/server_ping_scheduler.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace veln {

// The server catalogue as the server list's ListView reads it: one row per server, in the
// catalogue's order, with the row of the chosen server marked. A new catalogue with the same
// servers in the same order only updates the rows that differ (delegates and scroll position
// stay); any other change resets the model.
//
// The "ping" role is the measured round trip to the row's server in ms, or -1 when it is unknown
// (not measured yet, or nothing measurable). The view says which rows it shows
// (setVisibleRows); only those are measured (ServerPingScheduler).
class ServerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue belongs to ServersProvider.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, FlagRole, StatusRole, SelectedRole, PingRole };
    Q_ENUM(Role)

    // Measures with ICMP echoes within `targets` (the configuration's serverPing.targets), on
    // `clock`'s time.
    ServerListModel(AppConfig::PingTargets targets, Clock &clock, QObject *parent = nullptr);
    // Measures with `prober` (tests).
    ServerListModel(ServerPingScheduler::Prober prober, Clock &clock, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setServers(const QList<ServerModel> &servers);
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selectedId; }
    const ServerSummary &at(int row) const { return m_rows.at(row); }

    // The rows from `first` to `last` (inclusive) are on screen; (-1, -1): none is.
    Q_INVOKABLE void setVisibleRows(int first, int last);
    // These rows, in the order shown, are on screen (a filtered view shows rows apart).
    void setShownRows(QList<int> rows);
    int firstVisibleRow() const { return m_firstVisible; }
    int lastVisibleRow() const { return m_lastVisible; }

    // What the server search compares with a query: the row's name and country, folded
    // (ServerSearchModel::folded), computed once per catalogue.
    const QString &searchKey(int row) const { return m_searchKeys.at(row); }

Q_SIGNALS:
    void countChanged();

private:
    int rowOf(std::optional<qint64> id) const;
    void showVisibleRows();

    QList<ServerSummary> m_rows;
    QList<QString> m_addresses;            // per row: the address the tunnel connects to
    QList<QString> m_searchKeys;           // per row: its folded name and country
    std::optional<QList<int>> m_shownRows; // set: the rows shown, in place of first..last
    int m_firstVisible = -1;
    int m_lastVisible = -1;
    ServerPingScheduler m_ping;
    std::optional<qint64> m_selectedId;
};

} // namespace veln
