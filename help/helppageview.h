#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <functional>

// The help viewer's page view: a QTextBrowser with the events the viewer
// needs. Every load (LoadPage) is answered by exactly one DocumentComplete
// on a later turn of the event loop, after an Error when it failed; a link
// the user follows is first offered to the link filter, which may take it
// (return true) so the view does not load it; the address under the
// pointer is reported as StatusChanged.
//
// What it shows, by the file's kind (HelpLinks::kindOf): HTML pages as
// HTML, text pages as plain text, pictures inside a small generated page,
// and movies, sounds and files of no known kind handed to the desktop's
// application (the page shown stays; the hand-off completes at once, and
// when the desktop cannot open the file an Error follows on its own).
class HelpPageView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HelpPageView(QWidget *parent = nullptr);

    // The view can show pages on this system (it always can).
    bool IsAvailable() const { return true; }

    // Loads a file, by its kind.
    void LoadPage(const QString &file);
    // Shows text as an HTML document whose relative references resolve
    // against base.
    void LoadPage(const QString &html, const QString &base);

    // The file shown now (the base of a page given as text).
    QString currentFile() const { return mCurrentFile; }

    // Offered each link the user follows, as an absolute URL; true keeps
    // the view from loading it.
    std::function<bool(const QString &url)> linkFilter;

signals:
    void DocumentComplete(const QString &url);
    void StatusChanged(const QString &text);
    void Error(int code, const QString &text);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void followLink(const QUrl &link);
    void loadUrl(const QUrl &url);
    void finish(const QString &url, int code = 0, const QString &error = QString());
    QUrl resolved(const QUrl &link) const;

    QString mCurrentFile;
};
