#include "router/page_stack_model.h"

namespace veln {

int PageStackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant PageStackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const Page &page = m_pages.at(index.row());
    switch (role) {
    case KeyRole:
        return page.key;
    case LocationRole:
        return page.location;
    case PathRole:
        return page.path;
    case RouteNameRole:
        return page.routeName;
    case ScreenRole:
        return page.screen;
    case ArgumentsRole:
        return page.arguments;
    case TitleKeyRole:
        return page.titleKey;
    case DialogRole:
        return page.dialog;
    default:
        return {};
    }
}

QHash<int, QByteArray> PageStackModel::roleNames() const
{
    return {
        {KeyRole, "key"},       {LocationRole, "location"},   {PathRole, "path"},         {RouteNameRole, "routeName"},
        {ScreenRole, "screen"}, {ArgumentsRole, "arguments"}, {TitleKeyRole, "titleKey"}, {DialogRole, "dialog"},
    };
}

void PageStackModel::setPages(const QList<Page> &pages)
{
    qsizetype common = 0;
    while (common < m_pages.size() && common < pages.size() && m_pages.at(common).key == pages.at(common).key)
        ++common;
    const int before = int(m_pages.size());
    if (common < m_pages.size()) {
        beginRemoveRows({}, int(common), before - 1);
        m_pages.resize(common);
        endRemoveRows();
    }
    if (common < pages.size()) {
        beginInsertRows({}, int(common), int(pages.size()) - 1);
        m_pages = pages;
        endInsertRows();
    }
    if (before != m_pages.size())
        Q_EMIT countChanged();
}

} // namespace veln
