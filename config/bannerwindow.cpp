#include "config/bannerwindow.h"

#include "config/confighost.h"
#include "config/poweronbanner.h"
#include "dialogs/designfont.h"
#include "dialogs/progresswheel.h"
#include "foundation/prompts.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

QPointer<BannerWindow> s_instance;

constexpr QSize kWindowSize(333, 144);
constexpr int kButtonHeight = 30;
// The group box's distance to the window's sides.
constexpr int kMargin = 13;

} // namespace

BannerWindow *BannerWindow::instance()
{
    if (!exists())
        s_instance = new BannerWindow();
    return s_instance;
}

bool BannerWindow::exists()
{
    return s_instance && !s_instance->isClosed();
}

BannerWindow::BannerWindow()
    : ZevDialog(kWindowSize, Frame::Titled)
{
    setObjectName(QStringLiteral("BannerWindow"));
    setWindowTitle(QStringLiteral("ZEV Power On Banner"));
    // Modal from its first showing: a window shown before it is made modal
    // stays modeless.
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
}

void BannerWindow::CreateControls()
{
    // Positions are the window's; the group box's children are placed
    // relative to the box at (13, 14).
    w_GroupBox1 = new QGroupBox(this);
    w_GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    w_GroupBox1->setGeometry(13, 14, 307, 85);

    w_StaticText2 = new QLabel(QStringLiteral("Maximum of 8 characters"), w_GroupBox1);
    w_StaticText2->setObjectName(QStringLiteral("StaticText2"));
    w_StaticText2->setGeometry(86 - 13, 40 - 14, 160, 20);
    w_StaticText2->setAlignment(Qt::AlignCenter);
    DesignFont::apply(w_StaticText2, 10);

    // Where the field will be, while the banner is read.
    w_ProgressWheel1 = new ProgressWheel(w_GroupBox1);
    w_ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    w_ProgressWheel1->setGeometry(158 - 13, 67 - 14, 16, 16);

    w_StaticText1 = new QLabel(QStringLiteral("Enter Power On Banner Text"), this);
    w_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    w_StaticText1->setGeometry(46, 22, 241, 24);
    w_StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    w_EditField1 = new QLineEdit(this);
    w_EditField1->setObjectName(QStringLiteral("EditField1"));
    m_fieldRect = QRect(65, 61, 203, 22);
    w_EditField1->setGeometry(m_fieldRect);
    w_EditField1->setMaxLength(PowerOnBanner::kMaxLength);
    w_EditField1->setVisible(false);
    w_EditField1->installEventFilter(this);

    w_SaveButton = addButton(QStringLiteral("Save"), QRect(148, 111, 80, 20));
    w_SaveButton->setObjectName(QStringLiteral("SaveButton"));
    w_SaveButton->setEnabled(false);
    w_CancelButton = addButton(QStringLiteral("Cancel"), QRect(240, 111, 80, 20));
    w_CancelButton->setObjectName(QStringLiteral("CancelButton"));
    setCancelButton(w_CancelButton);

    setTabOrder(w_EditField1, w_SaveButton);
    setTabOrder(w_SaveButton, w_CancelButton);

    connect(w_EditField1, &QLineEdit::textChanged, this, [this] { EditField1_TextChange(); });
    connect(w_SaveButton, &QPushButton::clicked, this, [this] { SaveButton_Action(); });
    connect(w_CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

bool BannerWindow::ReadPowerOnBanner(QByteArray *field, QString *errorText)
{
    QScopedValueRollback<bool> busy(m_busy, true);
    return PowerOnBanner::read(field, errorText);
}

bool BannerWindow::WritePowerOnBanner(const QString &banner, QString *errorText)
{
    QScopedValueRollback<bool> busy(m_busy, true);
    return PowerOnBanner::write(banner, errorText);
}

void BannerWindow::Event_Open()
{
    setPushButtonHeights(kButtonHeight);
    centreOver(frontWindow());
    show();
    QString error;
    QByteArray field;
    m_bannerRead = ReadPowerOnBanner(&field, &error);
    showBanner(field);
    w_EditField1->setVisible(true);
    w_EditField1->setFocus();
    w_EditField1->selectAll();
    w_ProgressWheel1->hide();
    w_SaveButton->setEnabled(m_bannerRead);
    if (!m_bannerRead)
        Prompts::instance().message(QStringLiteral("Unable to read the power-on banner from the ZEV."), error);
}

void BannerWindow::showBanner(const QByteArray &field)
{
    m_shown = PowerOnBanner::displayForm(field);
    strOriginalText = m_shown.text;
    m_edited = false;
    QRect rect = m_fieldRect;
    if (m_shown.hasEscapes()) {
        // Wide enough for the escapes, centred where the field stands,
        // within the group box's margins.
        QStyleOptionFrame option;
        option.initFrom(w_EditField1);
        const int text = w_EditField1->fontMetrics().horizontalAdvance(m_shown.text);
        const int wanted = w_EditField1->style()
                               ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text + 8, rect.height()), w_EditField1)
                               .width();
        const int width = qBound(rect.width(), wanted, kWindowSize.width() - 2 * kMargin);
        rect = QRect(rect.center().x() + 1 - width / 2, rect.top(), width, rect.height());
    }
    const QSignalBlocker block(w_EditField1);
    // Room for the escapes and for typing beside them; the first edit
    // brings the field back to the banner's own length.
    w_EditField1->setMaxLength(int(m_shown.text.size()) + PowerOnBanner::kMaxLength);
    w_EditField1->setGeometry(rect);
    w_EditField1->setText(m_shown.text);
}

void BannerWindow::EditField1_TextChange()
{
    QString text = w_EditField1->text();
    int cursor = w_EditField1->cursorPosition();
    if (!m_edited) {
        if (text == m_shown.text)
            return;
        // The first edit: the escapes go, and from now on the field holds
        // what will be written.
        m_edited = true;
        const PowerOnBanner::Edit edit = PowerOnBanner::dropEscapes(m_shown, text, cursor);
        text = edit.text;
        cursor = edit.cursor;
        const QSignalBlocker block(w_EditField1);
        w_EditField1->setGeometry(m_fieldRect);
        w_EditField1->setMaxLength(PowerOnBanner::kMaxLength);
    }
    // Typed, pasted or dropped text all arrive here: what the banner cannot
    // hold is dropped, letters become upper case.
    QString kept;
    const int typedCursor = cursor;
    for (int i = 0; i < text.size(); ++i) {
        if (PowerOnBanner::isAllowedCharacter(text.at(i)))
            kept.append(text.at(i));
        else if (i < typedCursor)
            --cursor;
    }
    kept = PowerOnBanner::upperCase(kept).left(PowerOnBanner::kMaxLength);
    if (kept == w_EditField1->text())
        return;
    const QSignalBlocker block(w_EditField1);
    w_EditField1->setText(kept);
    w_EditField1->setCursorPosition(qBound(0, cursor, int(kept.size())));
}

bool BannerWindow::EditField1_KeyDown(const QKeyEvent &event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    if (event.key() == Qt::Key_S)
        w_SaveButton->click();
    return true;
}

void BannerWindow::SaveButton_Action()
{
    if (m_busy || !m_bannerRead)
        return;
    // Only what the user typed is written: the field as shown may hold
    // escapes and letter cases that writing would turn into other bytes.
    if (!m_edited) {
        close();
        return;
    }
    QPointer<BannerWindow> alive(this);
    QString error;
    if (!WritePowerOnBanner(w_EditField1->text(), &error)) {
        if (alive)
            Prompts::instance().message(QStringLiteral("Unable to write to ZEV"), error);
        return;
    }
    if (alive)
        close();
}

void BannerWindow::CancelButton_Action()
{
    close();
}

void BannerWindow::Event_Close()
{
    if (ConfigHost *host = ConfigHost::current())
        host->bannerWindowClosed();
}

bool BannerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == w_EditField1 && event->type() == QEvent::KeyPress)
        return EditField1_KeyDown(*static_cast<QKeyEvent *>(event));
    return ZevDialog::eventFilter(watched, event);
}

void BannerWindow::done(int result)
{
    // Not while the device is being read or written: the exchange would
    // outlive the window.
    if (m_busy)
        return;
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    ZevDialog::done(result);
}

void BannerWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    ZevDialog::closeEvent(event);
}
