#pragma once

#include "records/server_model.h"
#include "records/server_summary.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace veln {

// The server catalogue as the server list's ListView reads it: one row per server, in the
// catalogue's order, with the row of the chosen server marked. A new catalogue with the same
// servers in the same order only updates the rows that differ (delegates and scroll position
// stay); any other change resets the model.
class ServerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue belongs to ServersProvider.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, FlagRole, StatusRole, SelectedRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setServers(const QList<ServerModel> &servers);
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selectedId; }
    const ServerSummary &at(int row) const { return m_rows.at(row); }

Q_SIGNALS:
    void countChanged();

private:
    int rowOf(std::optional<qint64> id) const;

    QList<ServerSummary> m_rows;
    std::optional<qint64> m_selectedId;
};

} // namespace veln
