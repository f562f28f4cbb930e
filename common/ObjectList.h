#pragma once

#include <QString>
#include <QStringList>

// A list of object names in the order of the rows that produced it: not sorted, duplicates kept. Look-ups
// ignore letter case because tree texts and typed names need not match the catalog's spelling.
class ObjectList final {
public:
    void clear();
    void append(const QString& s);
    qsizetype count() const;
    const QString& at(qsizetype i) const;
    // Whether some entry equals s when letter case is ignored.
    bool contains(const QString& s) const;
    // The first entry equal to s when letter case is ignored, or -1.
    qsizetype indexOf(const QString& s) const;
    const QStringList& items() const;

private:
    QStringList m_items;
};
