#pragma once

#include "router/page.h"

#include <QAbstractListModel>
#include <QList>

namespace veln {

// The router's stack as a list model, bottom page first. Only the router changes it.
class PageStackModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        LocationRole,
        PathRole,
        RouteNameRole,
        ScreenRole,
        ArgumentsRole,
        TitleKeyRole,
        DialogRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Page> &pages() const { return m_pages; }
    // Replaces the contents with the fewest row changes (common bottom kept).
    void setPages(const QList<Page> &pages);

Q_SIGNALS:
    void countChanged();

private:
    QList<Page> m_pages;
};

} // namespace veln
