#pragma once

#include "help/helpcontents.h"
#include "help/helpindex.h"
#include "help/pagehistory.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

class DesignLayout;
class HelpListBox;
class HelpPageView;
class PaintCanvas;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class ViewerContents;
class ViewerSearch;

// The help window: a page view on the right; on the left three panes
// (Contents, Index, Search) chosen by painted tab buttons, a painted
// toolbar (back, next, history, home, print), six small list buttons
// below the panes and a splitter between the panes and the page.
//
// A new window is made each time help is opened (VorUravEngine::Run). It
// closes when the program quits and never keeps the program running.
//
// What fills the contents and index lists and runs the search plugs in
// through setContents and setSearch (help/viewerhooks.h); the window
// starts with the real ones, and tests put recording ones in their place.
// The page history is the window's own (PageHistory), its entries titled
// from the contents file.
//
// The files split by subject: voruravviewer.cpp builds the window,
// _paint.cpp draws the painted controls, _events.cpp handles the window,
// splitter, list and list-button events, _page.cpp shows pages and routes
// links, _toolbar.cpp moves through the history.
class VorUravViewer : public QWidget
{
    Q_OBJECT
public:
    VorUravViewer();
    ~VorUravViewer() override;

    // Settings the engine copies in.
    QString HelpFolder;
    QString HomePage;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    bool UseVirtualVolume = false;
    QImage IconCategory;
    QImage IconCategoryOpen;
    QImage IconPage;
    QString FontName;
    QString AltFont;
    qint64 FontSize = 0;
    QString PrintSettings;
    // Set when the window cannot work; the engine then closes it unseen.
    bool StartError = false;
    // The rows the last expansion of a contents chapter added, stored
    // before the expansion returns, and where the search for a page's row
    // goes on (the contents code's).
    int RowsAdded = 0;
    int FirstRow = 0;
    // The contents file "uhtoc.xml" and the index file "uhindex.xml" as
    // this window read them when it was prepared.
    HelpContents tocxml;
    HelpIndex indexml;

    // Plug-in points (see help/viewerhooks.h); the window owns them.
    void setContents(std::unique_ptr<ViewerContents> contents);
    void setSearch(std::unique_ptr<ViewerSearch> search);
    const PageHistory &history() const { return mHistory; }

    // Called by the engine: checks that the window can work and sets it
    // up (fonts, pictures, print button, contents and index).
    void CustomizeHelp();
    // Shows page (empty: the home page) as the window's first page.
    void OpenPage(const QString &page);
    // Opens the window on a search for term: the Search pane with its hits
    // and the first hit's page highlighted.
    void OpenSearch(const QString &term);
    // Opens a page of the history (a history menu choice).
    void LoadHistoryTopic(const QString &title, const QString &file);
    // Inserts a page at the current place in the history, titled as the
    // contents name it (else by its file name).
    void AddToHistory(const QString &file);

    // Shows a help file by its kind; record adds it to the history,
    // highlight shows the term's hits (with both search settings on).
    void LoadHelpFile(const QString &file, bool record, bool highlight, const QString &term);
    // Shows pane 0 (Contents), 1 (Index) or 2 (Search); other values do nothing.
    void TabSelected(int pane);
    // The plug-in calls, each doing nothing while its plug-in is missing.
    void ListTOC(const QString &page);
    void GetSelectedTopic(int row, int pane);
    void StartSearch();

    void SetFontName(const QString &name);
    void SetFontSize(qint64 size);
    static bool FontCheck(const QString &name);

    // The shades of the painted controls from the desktop's light and dark
    // bevel colours: light − 50 and dark − 40 (when all of dark's parts
    // are at least 40), each part kept at 0 or more.
    static QColor lightShadeFrom(const QColor &lightBevel);
    static QColor darkShadeFrom(const QColor &darkBevel);
    QColor LightShade() const { return mLightShade; }
    QColor DarkShade() const { return mDarkShade; }

    QMenu *UHistoryMenu() const { return mUHistoryMenu; }
    bool IsBackHistory() const { return mHistory.IsBackHistory(); }
    bool IsNextHistory() const { return mHistory.IsNextHistory(); }
    int HistoryNum() const { return mHistory.HistoryNum(); }
    // Whether the window closed already (it is deleted later).
    bool isClosed() const { return mClosed; }

    // Controls, in creation order.
    PaintCanvas *TopNavSpacer() const { return w_TopNavSpacer; }
    PaintCanvas *TopNavBar() const { return w_TopNavBar; }
    PaintCanvas *BtnBack() const { return w_BtnBack; }
    PaintCanvas *BtnNext() const { return w_BtnNext; }
    PaintCanvas *BtnHome() const { return w_BtnHome; }
    PaintCanvas *BtnPrint() const { return w_BtnPrint; }
    PaintCanvas *BtnHistory() const { return w_BtnHistory; }
    QStackedWidget *HelpTabs() const { return w_HelpTabs; }
    QLineEdit *SearchField() const { return w_SearchField; }
    HelpListBox *HelpList() const { return w_HelpList; }
    HelpListBox *SearchList() const { return w_SearchList; }
    QToolButton *SearchBtn() const { return w_SearchBtn; }
    QLineEdit *IndexField() const { return w_IndexField; }
    HelpListBox *IndexList() const { return w_IndexList; }
    PaintCanvas *VertGrabber() const { return w_VertGrabber; }
    QLabel *StatusLabel() const { return w_StatusLabel; }
    HelpPageView *HelpView() const { return w_HelpView; }
    PaintCanvas *BtnContents() const { return w_BtnContents; }
    PaintCanvas *BtnIndex() const { return w_BtnIndex; }
    PaintCanvas *BtnSearch() const { return w_BtnSearch; }
    PaintCanvas *BtnSmaller() const { return w_BtnSmaller; }
    PaintCanvas *BtnLarger() const { return w_BtnLarger; }
    PaintCanvas *BtnUp() const { return w_BtnUp; }
    PaintCanvas *BtnDown() const { return w_BtnDown; }
    PaintCanvas *BtnCollapse() const { return w_BtnCollapse; }
    PaintCanvas *BtnExpand() const { return w_BtnExpand; }
    const QList<QWidget *> &controls() const { return mControls; }

    // The splitter: true when a window point lies in the gap between the
    // panes and the page, where a press starts a drag.
    bool IsCursorGrabbing(int x, int y) const;
    // What a drag to x does: the boundary chosen and the fourteen edges set.
    void Event_MouseDrag(int x, int y);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction (voruravviewer.cpp).
    void createControls();
    PaintCanvas *canvas(const char *name, QWidget *parent, const QRect &rect, int anchors, const QString &tip);
    void place(QWidget *widget, const QRect &rect, int anchors);
    // Sets a control's rectangle as it is to be now, in window pixels.
    void setCurrentRect(QWidget *widget, const QRect &rect);
    QRect currentRect(QWidget *widget) const;

    // Window events (voruravviewer_events.cpp).
    void Event_Open();
    void storeBounds();
    bool Event_KeyDown(const QKeyEvent *event);
    void Event_MouseMove(int x, int y);
    void setSplitter(int p);
    void VertGrabber_MouseEnter();
    void VertGrabber_MouseExit();
    void HelpTabs_Change();
    bool HelpList_CellClick(int row, int column);
    void HelpList_DoubleClick();
    void HelpList_ExpandRow(int row);
    void HelpList_CollapseRow(int row);
    void IndexList_Change();
    void SearchList_Change();
    void IndexField_TextChange();
    void BtnSmaller_MouseDown();
    void BtnLarger_MouseDown();
    void stepTopic(int step);
    void expandAll(bool expand);
    HelpListBox *shownList() const;

    // Drawing (voruravviewer_paint.cpp).
    QColor darkBevel() const;
    QColor lightBevel() const;
    void paintButton(PaintCanvas *button, const QImage &look, const QImage &size, const QImage &mask, QPoint at);
    void PaintBack();
    void PaintNext();
    void PaintHome();
    void PaintPrint();
    void PaintHistory();
    void TopNavSpacer_Paint();
    void TopNavBar_Paint();
    void hoverFrame(PaintCanvas *button, bool available);
    void unhoverFrame(PaintCanvas *button);
    void paintTab(PaintCanvas *tab, const QImage &image, const QImage &mask, bool leftEdge, bool selected);
    void PaintContents(bool selected);
    void PaintIndex(bool selected);
    void PaintSearch(bool selected);
    void paintListButton(PaintCanvas *button, const QImage &picture, bool rightHand);
    void ConfigureGraphics();

    // The toolbar (voruravviewer_toolbar.cpp).
    void BtnBack_MouseDown();
    void BtnNext_MouseDown();
    void BtnHome_MouseDown();
    void BtnPrint_MouseDown();
    void ShowUHistoryMenu();
    void AddUHistoryMenu(const QString &title, const QString &file, int index);
    void recordPage(const QString &file);
    void showHistoryEntry();

    // The page view (voruravviewer_page.cpp).
    bool HelpView_CancelLoad(const QString &url);
    void HelpView_DocumentComplete(const QString &url);
    void HelpView_StatusChanged(const QString &text);
    void HelpView_Error(int code, const QString &text);

    PaintCanvas *w_TopNavSpacer = nullptr;
    PaintCanvas *w_TopNavBar = nullptr;
    PaintCanvas *w_BtnBack = nullptr;
    PaintCanvas *w_BtnNext = nullptr;
    PaintCanvas *w_BtnHome = nullptr;
    PaintCanvas *w_BtnPrint = nullptr;
    PaintCanvas *w_BtnHistory = nullptr;
    QStackedWidget *w_HelpTabs = nullptr;
    QLineEdit *w_SearchField = nullptr;
    HelpListBox *w_HelpList = nullptr;
    HelpListBox *w_SearchList = nullptr;
    QToolButton *w_SearchBtn = nullptr;
    QLineEdit *w_IndexField = nullptr;
    HelpListBox *w_IndexList = nullptr;
    PaintCanvas *w_VertGrabber = nullptr;
    QLabel *w_StatusLabel = nullptr;
    HelpPageView *w_HelpView = nullptr;
    PaintCanvas *w_BtnContents = nullptr;
    PaintCanvas *w_BtnIndex = nullptr;
    PaintCanvas *w_BtnSearch = nullptr;
    PaintCanvas *w_BtnSmaller = nullptr;
    PaintCanvas *w_BtnLarger = nullptr;
    PaintCanvas *w_BtnUp = nullptr;
    PaintCanvas *w_BtnDown = nullptr;
    PaintCanvas *w_BtnCollapse = nullptr;
    PaintCanvas *w_BtnExpand = nullptr;
    QList<QWidget *> mControls;

    DesignLayout *mLayout = nullptr;
    // The history pop-up, made anew each time it is shown.
    QPointer<QMenu> mUHistoryMenu;
    std::unique_ptr<ViewerContents> mContents;
    std::unique_ptr<ViewerSearch> mSearch;
    PageHistory mHistory;

    // The page now loading was put in the view by the window itself, so
    // its completion adds nothing to the history.
    bool mIsUHLink = false;
    QColor mLightShade;
    QColor mDarkShade;
    int mSplitter = 230;
    bool mDragging = false;
    bool mShown = false;
    bool mClosed = false;
};
