#pragma once

#include "ftp/ftpdownloadfile.h"
#include "ftp/ftpoperation.h"
#include "ftp/ftpuploadfile.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QString>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

class QTimer;
class FTPSessionClass;

// The data connection of an FTP session: listings and file bodies, one
// transfer at a time, over a connection to the server (passive mode) or one
// the server opens to us (active mode), with TLS once the log-on agreed
// "PROT P". One socket serves every transfer of the session.
//
// A transfer has two halves, set up by the operation's machine in either
// order: the local side (SetFileList, PutFileName or one of the prepare
// functions) and the connection (connectPassive or listenActive). Whichever
// comes second joins the first; either one set up after the transfer has
// moved data or ended begins a new transfer. Data that arrives before the
// local side is known waits in the socket.
//
// The socket moves the data by itself. The machine tells it when the server
// has accepted the transfer command (serverAccepted: uploads and TLS
// handshakes wait for it, since a server reads nothing before that) and
// when the server's closing reply says the transfer succeeded
// (serverConfirmed), and then asks transferComplete(). That is true only
// once the connection has been closed and everything on it read (a
// listing, a download) or everything sent and the connection closed by us
// (an upload): the server's reply and the connection's end come in either
// order, and neither alone means the data is all there. A download is
// complete only once its file is on the disk and in place, too.
//
// Every event runs through the session's engine and re-arms its inactivity
// timer. A failure ends the running operation with a text naming what went
// wrong ("Error while receiving the file: ...").
class FTPDataSocket : public QSslSocket
{
    Q_OBJECT
public:
    enum class Transfer {
        None,
        Listing,
        Download,         // into a new file, put in place once complete
        ResumedDownload,  // appended to the existing local file
        Upload,
    };

    // A listing larger than this ends its operation: a server that sends
    // without end must not fill the memory.
    static constexpr qint64 MaxListingSize = 64 * 1024 * 1024;

    explicit FTPDataSocket(FTPSessionClass *session);
    ~FTPDataSocket() override;

    FTPSessionClass *Session() const { return mSession; }
    // Cuts the tie to the session: later events are ignored.
    void detach() { mSession = nullptr; }

    // --- the local side of the next transfer; each drops what the last
    // transfer left (an uncommitted temporary file is removed)

    // The next transfer is a listing, gathered in memory.
    void SetFileList();
    // Names the file of the next transfer and prepares the local side by the
    // session's operation: downloads write into the session's local folder,
    // a resumed download appends to the file there (and sets the session's
    // RestartByteCount to its length), uploads read from it; other
    // operations only record the name. On failure the operation has been
    // ended with the reason and the result is false.
    bool PutFileName(const QString &name);
    QString GetFileName() const { return mFileName; }

    // The same with a local path the caller has checked (FTPPaths). False
    // with *errorText when the local file cannot be made or opened; nothing
    // is ended.
    bool prepareDownload(const QString &name, const QString &localPath, QString *errorText);
    bool prepareResumedDownload(const QString &name, const QString &localPath, qint64 *length, QString *errorText);
    bool prepareUpload(const QString &name, const QString &localPath, qint64 offset, QString *errorText);
    // Moves a prepared upload to start at offset (a resumed upload learns it
    // from SIZE after the file was opened). Nothing is sent before the
    // server accepts STOR, so this may come any time before that. An offset
    // at or past the end sends nothing and closes the connection at once.
    bool SetRestartPosition(qint64 offset, QString *errorText);

    // --- the connection

    // Passive mode: connects to the server the control connection is
    // connected to, at the port its 227 reply named.
    void connectPassive(const QHostAddress &server, quint16 port);
    enum class ListenResult { Listening, PortTaken, Failed };
    // Active mode: listens on local:port for the one connection the server
    // makes, and accepts it only from the address server; connections from
    // anywhere else are closed and logged, and the listener waits on. The
    // listener is closed after the accept, or with the transfer.
    ListenResult listenActive(const QHostAddress &local, quint16 port, const QHostAddress &server,
                              QString *errorText);
    bool isListening() const;
    // The server accepted the transfer command (150 or 125, or its closing
    // reply): uploads start sending, TLS handshakes start.
    void serverAccepted();

    // --- the end of the transfer

    // The server's closing reply says the transfer succeeded: a download's
    // file may now be put in place, once all of it is on the disk.
    void serverConfirmed();
    // See the class comment. A download is complete only once its file is
    // on the disk and in place: its last flush runs after the connection
    // has ended, and its rename over an older copy once the server has
    // confirmed the transfer too, without the event loop waiting for either
    // (FTPDownloadFile); a failure of either ends the operation with the
    // system's reason. The session does not time out while the transfer
    // waits for the disk: the server has done its part (or waits for us),
    // and an abort ends the wait at once.
    bool transferComplete() const { return mComplete; }
    // The listing as received (bytes, in the server's text encoding).
    const QByteArray &listingData() const { return mFileData; }
    // Adds a completed listing to the session's remote tree: the node at its
    // CurrentDirectoryIndex, for the folder CurrentWorkingDirectory. False
    // with *errorText when the listing cannot be used; the tree is then
    // unchanged.
    bool ParseDirectoryList(QString *errorText);

    Transfer transfer() const { return mTransfer; }
    // The count last reported as progress: the local file's length for a
    // download, bytes sent from the start offset for an upload, bytes
    // gathered for a listing.
    qint64 byteCount() const { return mByteCount; }
    qint64 bytesSent() const { return mBytesSent; }

    // Takes over the local side other has prepared, unless that has moved
    // data already; other keeps nothing of it.
    void adoptLocalSide(FTPDataSocket &other);

    // Drops the transfer: the connection is cut, the listener closed, an
    // upload's file closed and a download's temporary file removed. Called
    // when an operation ends. An upload cut off before all of it was sent
    // ends with a reset: a plain close would tell the server the file is
    // complete.
    virtual void closeTransfer();
    // Lets go of the transfer an abort takes over, but leaves its
    // connection for the server to end after ABOR: a server may take our
    // close of an upload's connection for the end of the file. Nothing more
    // is sent or read, the local side is dropped as by closeTransfer, and
    // the connection's events are ignored. A connection still open after
    // grace, or when the next transfer begins or closeTransfer comes, is
    // reset.
    void abandonTransfer(std::chrono::milliseconds grace);

private:
    class Listener;
    friend class Listener;

    // A name for messages: as it is, or quoted with its control characters
    // shown when it cannot be a file name.
    static QString shownName(const QString &name);
    static bool isDownloadOperation(FTPOperation operation);
    static bool isUploadOperation(FTPOperation operation);
    static bool isListingOperation(FTPOperation operation);

    void Event_Connected();
    void Event_DataAvailable();
    void readQueued();
    void sendQueued();
    void refillUpload();
    void Event_SendComplete();
    void Event_Error(QAbstractSocket::SocketError error);
    void Event_Disconnected();
    void Event_Encrypted();
    void Event_SslErrors(const QList<QSslError> &errors);
    void incomingConnection(qintptr descriptor);

    // Runs work in the session's engine, unless the connection it belongs
    // to has been replaced by then.
    void inEngine(std::function<void()> work);
    void touch();

    void beginLocalSide(Transfer transfer, const QString &name);
    // Drops the local side; never waits for the disk.
    void closeLocalSide();
    // Has the local file's worker call this socket back (after a move to a
    // new socket too).
    void listenToLocalFile();
    // Hands received bytes to the download's file; false once the
    // transfer has failed for it.
    bool writeDownload(const char *data, qint64 size);
    // The download's worker has room again, or has failed.
    void downloadWoken();
    // For complete(): true while a download's file is still on its way to
    // the disk or into place (its last flush, then its commit once the
    // server has confirmed the transfer, is started here), which ends in
    // downloadStored.
    bool awaitDownloadFile();
    void downloadStored(bool ok);
    // Keeps the session from timing out while the transfer waits for the
    // disk; stopped by the next event that comes from the disk.
    void waitForDisk();
    void stopWaitingForDisk();
    QString localWriteError(const QString &reason) const;
    void resetConnection();
    // An upload not sent whole is to end with a reset, not a close that
    // tells the server the file is complete.
    void resetIfCutOff();
    // Closes the active-mode listener, if there is one.
    void stopListening();
    void startWhenReady();
    void readIncoming();
    void peerClosed();
    void closeAfterPeer();
    void sendNextBlock();
    QByteArray &freeUploadChunk();
    // Upload bytes written but not yet handed to the network.
    qint64 queuedForSending() const;
    qint64 uploadChunk() const;
    qint64 uploadWindow() const;
    void finishUpload();
    void complete();
    // Ends the transfer and the operation: reason after the text that names
    // the transfer ("Error while receiving the file: "), or a text of its own.
    // A transfer given up on our side (Local) leaves a server that may still
    // be sending or receiving, and whose answer is still to come.
    enum class Fault { Connection, Local };
    void fail(const QString &reason, Fault fault = Fault::Connection);
    void failWith(const QString &text, Fault fault = Fault::Connection);
    QString errorPrefix() const;
    bool readable() const;
    void UpdateTransferStatus(qint64 count);

    QPointer<FTPSessionClass> mSession;
    Listener *mListener = nullptr;
    QHostAddress mExpectedPeer;

    // Local side.
    Transfer mTransfer = Transfer::None;
    QString mFileName;
    QByteArray mFileData;
    QByteArray mReadBuffer;
    std::list<QByteArray> mUploadChunks;
    // A download's file, new or resumed.
    std::unique_ptr<FTPDownloadFile> mDownload;
    // How far it has come on its way; until it is in place a download is
    // not complete.
    enum class Stored { Writing, Flushing, Flushed, Committing, Committed };
    Stored mDownloadStored = Stored::Writing;
    // The server's closing reply said the transfer succeeded.
    bool mServerConfirmed = false;
    // Keeps the session from timing out while the transfer waits for the
    // disk.
    std::unique_ptr<QTimer> mDiskWait;
    std::unique_ptr<FTPUploadFile> mUpload;
    qint64 mLocalLength = 0;
    qint64 mBytesSent = 0;
    qint64 mByteCount = 0;

    // Connection.
    quint64 mGeneration = 0;
    bool mResetting = false;
    bool mTls = false;
    bool mConnected = false;
    bool mAccepted = false;
    bool mTlsStarted = false;
    // The TLS handshake completed. Kept apart from isEncrypted(), which
    // turns false once the peer has gone, while what it sent before is
    // still to be read.
    bool mSecured = false;
    bool mPeerClosed = false;
    bool mSending = false;
    bool mSendDone = false;
    bool mComplete = false;
    bool mFailed = false;
    // The transfer has moved data or ended; a new local side or connection
    // starts the next transfer.
    bool mSpent = false;
    // A finished upload's connection, held open until the transfer ends.
    int mLingering = -1;
    // The transfer was abandoned to an abort (see abandonTransfer).
    bool mAbandoned = false;
    // The connection ends with a reset, not a close.
    bool mResetOnClose = false;
    // A read of decrypted data waits for the event loop.
    bool mReadQueued = false;
    // The refill of a TLS upload waits for the event loop.
    bool mSendQueued = false;
};
