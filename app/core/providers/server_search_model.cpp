#include "providers/server_search_model.h"

#include "providers/server_list_model.h"

namespace veln {

ServerSearchModel::ServerSearchModel(ServerListModel &servers, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_servers(servers)
{
    setSourceModel(&servers);
    // The count is told when it differs, whatever way the rows came or went; a refilter, which
    // removes and inserts rows in several runs, tells it once at its end.
    const auto changed = [this] {
        if (!m_refiltering)
            recount();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::modelReset, this, changed);
    connect(this, &QAbstractItemModel::layoutChanged, this, changed);
    m_count = rowCount();
}

void ServerSearchModel::recount()
{
    if (rowCount() == m_count)
        return;
    m_count = rowCount();
    Q_EMIT countChanged();
}

void ServerSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    QString folded = ServerSearchModel::folded(query);
    const bool refilter = folded != m_folded;
    if (refilter) {
        // One reset, not the filter's own rows removed and inserted: a query that keeps every
        // ninth server of 10 000 (a country) would be a thousand removals, each of which the
        // list handles on its own, and cost the list its frame. The view keeps only the rows
        // on screen, so rebuilding them is cheap. (The proxy drops its mapping on its reset.)
        m_refiltering = true;
        beginResetModel();
        m_folded = std::move(folded);
        endResetModel();
        m_refiltering = false;
        recount();
        // The same positions now hold other servers; the view reports anew only when its
        // count or scroll position changes.
        if (m_firstVisible >= 0)
            setVisibleRows(m_firstVisible, m_lastVisible);
    }
    Q_EMIT queryChanged();
}

void ServerSearchModel::setVisibleRows(int first, int last)
{
    m_firstVisible = first;
    m_lastVisible = last;
    QList<int> rows;
    if (first >= 0) {
        const int end = std::min(last, rowCount() - 1);
        rows.reserve(std::max(0, end - first + 1));
        for (int row = first; row <= end; ++row)
            rows << mapToSource(index(row, 0)).row();
    }
    m_servers.setShownRows(std::move(rows));
}

bool ServerSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    return m_folded.isEmpty() || m_servers.searchKey(sourceRow).contains(m_folded);
}

QString ServerSearchModel::folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    bool blank = true; // at the start, or after a blank: a further blank is dropped
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            break;
        }
        if (c.isSpace()) {
            if (!blank)
                bare += QLatin1Char(' ');
            blank = true;
            continue;
        }
        blank = false;
        bare += c;
    }
    if (bare.endsWith(QLatin1Char(' ')))
        bare.chop(1);
    QString result = bare.toCaseFolded();
    // Letters of their own that a reader of the language takes for a base letter with a mark.
    static const std::pair<char16_t, const char *> kBaseLetters[] = {
        {u'ø', "o"}, {u'ł', "l"},  {u'đ', "d"},  {u'ð', "d"},  {u'ħ', "h"},
        {u'ı', "i"}, {u'ß', "ss"}, {u'æ', "ae"}, {u'œ', "oe"}, {u'þ', "th"},
    };
    for (const auto &[letter, base] : kBaseLetters) {
        if (result.contains(QChar(letter)))
            result.replace(QChar(letter), QLatin1String(base));
    }
    return result;
}

} // namespace veln
