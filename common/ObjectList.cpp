/*
 * Keeps names in a plain string list and finds them by a linear scan, so the cost of a look-up
 * grows with the list.
 */
#include "common/ObjectList.h"

void ObjectList::clear()
{
    m_items.clear();
}

void ObjectList::append(const QString& s)
{
    m_items.append(s);
}

qsizetype ObjectList::count() const
{
    return m_items.size();
}

const QString& ObjectList::at(qsizetype i) const
{
    // i must lie between 0 and count() - 1.
    return m_items.at(i);
}

bool ObjectList::contains(const QString& s) const
{
    return indexOf(s) >= 0;
}

qsizetype ObjectList::indexOf(const QString& s) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (QString::compare(m_items.at(i), s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QStringList& ObjectList::items() const
{
    return m_items;
}
