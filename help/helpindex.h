#pragma once

#include "help/helpxml.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the Index list.
struct IndexRow
{
    QString name;   // cell 0: the entry's text
    QString path;   // cell 1: "helpindex/topic[n]"
    QString kind;   // cell 2: always "topic"
    QString source; // cell 3: what the entry opens (see HelpSource)
};

// The index file "uhindex.xml" of a help folder, read once per help window.
//
//   <helpindex>
//     <topic name="Serial port" source="port.htm"/>
//   </helpindex>
//
// Only the root's direct `topic` children (letter case ignored) are entries,
// in the file's order; the list is never sorted, so the file's order decides
// where type-ahead lands.
//
// How the window uses it:
//   ListIndex              index.load(helpFolder); on false report
//                          errorString() once and set StartError; else add
//                          rows() to the Index list.
//   IndexField_TextChange  row = typeAheadRow(text); scroll the list so that
//                          row is at the top when row >= 0. Nothing is
//                          selected and nothing opens.
class HelpIndex
{
public:
    static constexpr QLatin1String kTopic{"topic"};

    // Reads helpFolder/uhindex.xml. False when the file is missing or is
    // not well-formed XML; rows() is then empty.
    bool load(const QString &helpFolder);

    bool isLoaded() const { return mLoaded; }
    HelpXml::Error error() const { return mError; }
    // The user's text for the failure of load(); empty after success.
    QString errorString() const { return mErrorString; }
    const QList<IndexRow> &rows() const { return mRows; }

    // The first row, in list order, whose text begins with typed (letter
    // case ignored); -1 when none does or the list is empty. An empty text
    // lands on the first row.
    int typeAheadRow(const QString &typed) const;
    static int typeAheadRow(const QStringList &titles, const QString &typed);

private:
    QList<IndexRow> mRows;
    bool mLoaded = false;
    HelpXml::Error mError = HelpXml::Error::None;
    QString mErrorString;
};
