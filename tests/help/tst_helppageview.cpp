// The help page view on its own: the small page it makes around a
// picture, whatever the picture's file is called, and the pages it will
// not read whole.
#include "zevtest.h"

#include "help/helplimits.h"
#include "help/helppageview.h"
#include "shownpage.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <unistd.h>

namespace {

const QRgb kPicture = qRgb(255, 0, 0);

// The names of the pictures a document shows.
QStringList imageNames(const QTextDocument *document)
{
    QStringList names;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                names.append(it.fragment().charFormat().toImageFormat().name());
        }
    }
    return names;
}

} // namespace

class TestHelpPageView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The picture's file name is the page's title and its source the
    // picture's address, each escaped: a name holding "<", "&" and a
    // double quotation mark neither breaks the page nor names another file.
    void picturePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "photo.png";
        QTest::newRow("markup, an entity and quotes") << "a<b&amp;\"c\" <i>.png";
        QTest::newRow("ampersand and blank") << "R&D plan.png";
    }

    void picturePage()
    {
        QFETCH(QString, name);
        const QString file = m_dir.filePath(name);
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(kPicture);
        QVERIFY(photo.save(file));
        HelpPageView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy completes(&view, &HelpPageView::DocumentComplete);
        QSignalSpy errors(&view, &HelpPageView::Error);
        view.LoadPage(file);
        QTRY_COMPARE(completes.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(view.documentTitle(), name);
        QCOMPARE(view.toPlainText().trimmed(), QString(QChar::ObjectReplacementCharacter));
        const QStringList images = imageNames(view.document());
        QCOMPARE(images.size(), 1);
        QCOMPARE(QUrl(images.first()).toLocalFile(), file);
        QTRY_COMPARE(ShownPage::pixelsOf(&view, kPicture), 40 * 30);
    }

    // What a page refers to is read within its own bound too: a style sheet
    // past a page's bound is not read, and so not applied.
    void styleSheetPastTheBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("applied");
        QTest::newRow("small") << qint64(100) << true;
        QTest::newRow("past the bound") << HelpLimits::kPageBytes + 1 << false;
    }

    void styleSheetPastTheBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, applied);
        QByteArray css("body { background-color: #ff0000 }\n");
        css += QByteArray(int(size - css.size()), ' ');
        QFile sheet(m_dir.filePath(QStringLiteral("look.css")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        QCOMPARE(sheet.write(css), size);
        sheet.close();
        QFile page(m_dir.filePath(QStringLiteral("styled.htm")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"look.css\"></head>"
                   "<body><p>styled</p></body></html>");
        page.close();
        HelpPageView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy completes(&view, &HelpPageView::DocumentComplete);
        view.LoadPage(page.fileName());
        QTRY_COMPARE(completes.count(), 1);
        if (applied)
            QTRY_VERIFY(ShownPage::pixelsOf(&view, kPicture) > 1000);
        else
            QCOMPARE(ShownPage::pixelsOf(&view, kPicture), 0);
    }

    // A page larger than a help page can be is not read: the view reports
    // it and shows nothing of it.
    void pagePastTheBound()
    {
        const QString file = m_dir.filePath(QStringLiteral("huge.htm"));
        {
            QFile page(file);
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<body>huge marker");
        }
        QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(HelpLimits::kPageBytes + 1)) == 0);
        HelpPageView view;
        QSignalSpy completes(&view, &HelpPageView::DocumentComplete);
        QSignalSpy errors(&view, &HelpPageView::Error);
        view.LoadPage(file);
        QTRY_COMPARE(completes.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 403);
        QVERIFY2(errors.first().at(1).toString().startsWith(file + QStringLiteral(": ")),
                 qPrintable(errors.first().at(1).toString()));
        QVERIFY(!view.toPlainText().contains(QStringLiteral("huge marker")));
    }
};

ZEV_TEST_MAIN(TestHelpPageView)
#include "tst_helppageview.moc"
