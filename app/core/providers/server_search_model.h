#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

class ServerListModel;

// The server list as the search field filters it: the rows of the catalogue whose name or
// country contains the query, in the catalogue's order. The comparison ignores case and accents
// in every script ("sao" finds "São Paulo", "ZURICH" finds "Zürich", "αθηνα" finds "Αθήνα"):
// both sides are folded (folded()), and each row's folded text is kept by the catalogue's model,
// so a keystroke compares strings and folds only the query.
//
// The view reports the rows it shows as its own (setVisibleRows); they are handed on to the
// catalogue's model as its rows, so that only the servers on screen are measured.
class ServerSearchModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search belongs to ServersProvider.")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The query holds something to search for (blanks alone do not).
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ServerSearchModel(ServerListModel &servers, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return !m_folded.isEmpty(); }
    int count() const { return rowCount(); }

    // The rows from `first` to `last` (inclusive) of this model are on screen; (-1, -1): none is.
    Q_INVOKABLE void setVisibleRows(int first, int last);

    // `text` compatibility-decomposed (NFKD: "ﬁ" is "fi", a full-width "Ａ" is "A"), without its
    // combining marks (accents, Arabic and Hebrew vowel signs), case-folded, with letters that
    // no decomposition takes apart written as their base letters (ø, ł, đ, ß, æ, œ, ı), and
    // runs of white space as one space, trimmed.
    static QString folded(const QString &text);

Q_SIGNALS:
    void queryChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void recount();

    ServerListModel &m_servers;
    QString m_query;
    QString m_folded;
    int m_count = 0;
    bool m_refiltering = false;
    int m_firstVisible = -1;
    int m_lastVisible = -1;
};

} // namespace veln
