#include "providers/server_list_model.h"

namespace veln {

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
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {FlagRole, "flag"}, {StatusRole, "status"}, {SelectedRole, "selected"}};
}

void ServerListModel::setServers(const QList<ServerModel> &servers)
{
    QList<ServerSummary> rows;
    rows.reserve(servers.size());
    for (const ServerModel &server : servers)
        rows << ServerSummary::of(server);

    const bool sameServers = rows.size() == m_rows.size()
        && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                      [](const ServerSummary &a, const ServerSummary &b) { return a.id == b.id; });
    if (!sameServers) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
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
