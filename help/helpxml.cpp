/*
 * Finds one of the two help XML files by its fixed name in the help folder, parses it into a DOM
 * document, and maps any failure to one of two user messages. read() reports Missing when the
 * folder is empty, the path is not a regular file, or the file cannot be opened. It reports
 * NotWellFormed when parsing fails or yields no root element; in that case the document is cleared
 * and the parser's own message is kept with its position.
 */
#include "help/helpxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace HelpXml {

QString fileName(File file)
{
    // Any value other than Contents gives the index file's name.
    return file == File::Contents ? QStringLiteral("uhtoc.xml") : QStringLiteral("uhindex.xml");
}

QString errorText(File file, Error error)
{
    const bool contents = file == File::Contents;
    switch (error) {
    case Error::None:
        return QString();
    case Error::Missing:
        return contents
            ? QStringLiteral("VorUrav cannot read the uhtoc.xml file. Please make sure that it is located in the help folder and that it is compatible with VorUrav.")
            : QStringLiteral("VorUrav cannot read the uhindex.xml file. Please make sure that it is located in the help folder and that it is compatible with VorUrav.");
    case Error::NotWellFormed:
        return contents
            ? QStringLiteral("VorUrav cannot read the uhtoc.xml file. Please make sure that it is a valid XML file that is compatible with VorUrav's TOC format.")
            : QStringLiteral("VorUrav cannot read the uhindex.xml file. Please make sure that it is a valid XML file that is compatible with VorUrav's Index format.");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

Result read(const QString &helpFolder, File file)
{
    Result result;
    // With an empty folder this would be the bare file name, relative to the working directory,
    // which is why the test below rejects an empty folder first.
    const QString path = QDir(helpFolder).filePath(fileName(file));
    QFile input(path);
    // A folder or a device of that name is as good as no file; opening a
    // pipe would block the window.
    if (helpFolder.isEmpty() || !QFileInfo(path).isFile() || !input.open(QIODevice::ReadOnly)) {
        result.error = Error::Missing;
        result.errorString = errorText(file, result.error);
        return result;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!result.document.setContent(&input, &message, &line, &column)
        || result.document.documentElement().isNull()) {
        // Cleared so that a caller never works with a partly filled document.
        result.document.clear();
        result.error = Error::NotWellFormed;
        result.errorString = errorText(file, result.error);
        result.parserMessage = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
    }
    return result;
}

bool isElementNamed(const QDomNode &node, QLatin1String name)
{
    return node.isElement() && node.toElement().tagName().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace HelpXml
