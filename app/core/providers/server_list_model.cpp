#include "providers/server_list_model.h"

#include "providers/server_search_model.h"

#include <QScopeGuard>

namespace veln {

ServerListModel::ServerListModel(AppConfig::PingTargets targets, Clock &clock, QObject *parent)
    : ServerListModel(ServerPingScheduler::icmpProber(targets, clock), clock, parent)
{
}

ServerListModel::ServerListModel(ServerPingScheduler::Prober prober, Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_ping(std::move(prober), clock)
{
    connect(&m_ping, &ServerPingScheduler::measured, this, [this](qint64 id) {
        const int row = rowOf(id);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {PingRole});
    });
}

int ServerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ServerSummary &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case FlagRole:
        return row.flag;
    case StatusRole:
        return row.status;
    case SelectedRole:
        return m_selectedId == row.id;
    case PingRole:
        return m_ping.pingOf(row.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const
{
    return {{IdRole, "id"},         {NameRole, "name"},         {FlagRole, "flag"},
            {StatusRole, "status"}, {SelectedRole, "selected"}, {PingRole, "ping"}};
}

void ServerListModel::setServers(const QList<ServerModel> &servers)
{
    QList<ServerSummary> rows;
    rows.reserve(servers.size());
    QList<QString> addresses;
    addresses.reserve(servers.size());
    QList<QString> searchKeys;
    searchKeys.reserve(servers.size());
    for (const ServerModel &server : servers) {
        rows << ServerSummary::of(server);
        addresses << server.serverAddress;
        // A line break between them: no query (one line) matches across the two.
        searchKeys << ServerSearchModel::folded(server.name) + QLatin1Char('\n')
                          + ServerSearchModel::folded(server.country);
    }
    // The view reports its rows again after a reset; until then the same positions stay shown.
    const auto measureShown = qScopeGuard([this] { showVisibleRows(); });

    const bool sameServers = rows.size() == m_rows.size()
                             && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                                           [](const ServerSummary &a, const ServerSummary &b) { return a.id == b.id; });
    if (!sameServers) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        m_addresses = std::move(addresses);
        m_searchKeys = std::move(searchKeys);
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    m_addresses = std::move(addresses);
    m_searchKeys = std::move(searchKeys);
    // One signal per run of changed rows: a refresh that changes every status is one signal,
    // not thousands.
    int runStart = -1;
    for (int row = 0; row <= m_rows.size(); ++row) {
        const bool changed = row < m_rows.size() && !(m_rows.at(row) == rows.at(row));
        if (changed) {
            m_rows[row] = rows.at(row);
            if (runStart < 0)
                runStart = row;
        } else if (runStart >= 0) {
            Q_EMIT dataChanged(index(runStart), index(row - 1), {NameRole, FlagRole, StatusRole});
            runStart = -1;
        }
    }
}

void ServerListModel::setSelectedId(std::optional<qint64> id)
{
    if (id == m_selectedId)
        return;
    const int before = rowOf(m_selectedId);
    m_selectedId = id;
    const int after = rowOf(m_selectedId);
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

void ServerListModel::setVisibleRows(int first, int last)
{
    m_firstVisible = first;
    m_lastVisible = last;
    m_shownRows.reset();
    showVisibleRows();
}

void ServerListModel::setShownRows(QList<int> rows)
{
    m_firstVisible = rows.isEmpty() ? -1 : rows.first();
    m_lastVisible = rows.isEmpty() ? -1 : rows.last();
    m_shownRows = std::move(rows);
    showVisibleRows();
}

void ServerListModel::showVisibleRows()
{
    QList<ServerPingScheduler::Target> shown;
    if (m_shownRows) {
        for (int row : std::as_const(*m_shownRows)) {
            if (row >= 0 && row < m_rows.size())
                shown.append({m_rows.at(row).id, m_addresses.at(row)});
        }
        m_ping.setShown(std::move(shown));
        return;
    }
    const int first = std::max(0, m_firstVisible);
    const int last = std::min(int(m_rows.size()) - 1, m_lastVisible);
    if (m_firstVisible >= 0) {
        for (int row = first; row <= last; ++row)
            shown.append({m_rows.at(row).id, m_addresses.at(row)});
    }
    m_ping.setShown(std::move(shown));
}

int ServerListModel::rowOf(std::optional<qint64> id) const
{
    if (!id)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == *id)
            return row;
    }
    return -1;
}

} // namespace veln
