// The program's own question box: Return presses the button the caller
// named as the default, whatever the box would have chosen by itself, and
// Escape gives the closing answer.
#include "foundation/prompts.h"
#include "zevtest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Registering both enums lets QTest keep them in data columns and QFETCH read them back.
Q_DECLARE_METATYPE(Prompts::Buttons)
Q_DECLARE_METATYPE(Prompts::Answer)

class TestPrompts : public QObject
{
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<Prompts::Buttons>("buttons");
        QTest::addColumn<Prompts::Answer>("defaultAnswer");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<Prompts::Answer>("answer");
        using B = Prompts::Buttons;
        using A = Prompts::Answer;
        const int enter = Qt::Key_Return;
        const int escape = Qt::Key_Escape;
        // Each row also names the text of the button the box should show as its default. This ties
        // Return's answer to that button.
        QTest::newRow("yes or no, no: Return") << B::YesNo << A::No << enter << "&No" << A::No;
        QTest::newRow("yes or no, yes: Return") << B::YesNo << A::Yes << enter << "&Yes" << A::Yes;
        QTest::newRow("yes, no or cancel, cancel: Return") << B::YesNoCancel << A::Cancel << enter << "Cancel" << A::Cancel;
        QTest::newRow("ok or cancel, cancel: Return") << B::OkCancel << A::Cancel << enter << "Cancel" << A::Cancel;
        QTest::newRow("ok or cancel, ok: Return") << B::OkCancel << A::Ok << enter << "OK" << A::Ok;
        // Escape ignores the default: a Yes/No box answers No, and a box that has Cancel answers
        // Cancel.
        QTest::newRow("yes or no, yes: Escape") << B::YesNo << A::Yes << escape << "&Yes" << A::No;
        QTest::newRow("yes, no or cancel, yes: Escape") << B::YesNoCancel << A::Yes << escape << "&Yes" << A::Cancel;
        QTest::newRow("ok or cancel, ok: Escape") << B::OkCancel << A::Ok << escape << "OK" << A::Cancel;
        // With only OK on offer, Escape still answers Ok.
        QTest::newRow("ok: Escape") << B::Ok << A::Ok << escape << "OK" << A::Ok;
    }

    void keys()
    {
        QFETCH(Prompts::Buttons, buttons);
        QFETCH(Prompts::Answer, defaultAnswer);
        QFETCH(int, key);
        QFETCH(QString, defaultText);
        QFETCH(Prompts::Answer, answer);

        // Presses the key once the box shows; a box that the key does not
        // close is rejected after a while, so the test cannot hang.
        QString shownDefault;
        QElapsedTimer sinceKey;
        QTimer user;
        user.setInterval(20);
        // The timer polls every 20 ms because question() runs its own modal loop and returns only
        // once the box has closed.
        connect(&user, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!sinceKey.isValid()) {
                // The default button is recorded before the key press, so the row checks what the
                // box offered.
                shownDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
                sinceKey.start();
                QTest::keyClick(box, Qt::Key(key));
            } else if (sinceKey.elapsed() > 2000) {
                box->reject();
            }
        });
        user.start();

        Prompts *scripted = Prompts::replacement();
        Prompts::setInstance(nullptr);
        const Prompts::Answer given = Prompts::instance().question(QStringLiteral("Go on?"), QString(), buttons,
                                                                   defaultAnswer);
        Prompts::setInstance(scripted);

        // This fails if no box ever appeared to receive the key.
        QVERIFY(sinceKey.isValid());
        QCOMPARE(shownDefault, defaultText);
        QCOMPARE(given, answer);
    }
};

ZEV_TEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
