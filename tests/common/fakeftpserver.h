#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QStringList>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

// A scripted FTP server on 127.0.0.1 for reply orders a real server will
// not produce on demand: replies split across reads, several replies in
// one read, odd greetings, silence, a close at the wrong moment, "226"
// before the data, the ways a TLS data connection can end. It runs in the
// test's own event loop.
//
// The script: a greeting and, per command verb, a queue of reactions. A
// command takes the first reaction queued for its verb; the last one stays
// and answers every later command of that verb. Verbs without a reaction
// get the default reply. Each reaction is a list of actions run in order;
// an empty one is silence.
//
// Once the client has sent "PROT P", data connections take the server's
// side of a TLS handshake (setTls first), and data is sent once it is done.
class FakeFtpServer : public QObject
{
    Q_OBJECT
public:
    struct Action
    {
        enum class Kind {
            Send,
            Pause,
            Close,
            StartTls,
            Passive,
            Active,
            DataSend,
            DataClose,
            DataCloseNotify,
            DataCloseWithoutNotify,
            DataAwaitClientClose,
            DataReset,
            Repeat,
            DataRepeat,
            AwaitCommand,
        };
        Kind kind;
        QByteArray data;
        int milliseconds = 0;
        QHostAddress source;
        // The index in received() of the command the reaction answers.
        qsizetype answering = -1;
    };
    using Reaction = QList<Action>;

    // Bytes as they are (no line end added).
    static Action send(const QByteArray &bytes);
    // One reply line; CR LF is added.
    static Action reply(const QByteArray &line);
    // Waits before the next action, so that what follows arrives in a read
    // of its own.
    static Action pause(int milliseconds);
    // Closes the control connection.
    static Action close();
    // Takes the server's side of a TLS handshake on the control
    // connection (setTls first); the next action waits for it.
    static Action startTls();
    // Listens for a passive data connection and sends its "227" reply,
    // naming address (four comma-separated numbers) as the host.
    static Action passive(const QByteArray &address = "127,0,0,1");
    // Connects to the address of the last PORT command, from source
    // (another loopback address shows a connection from elsewhere).
    static Action active(const QHostAddress &source = QHostAddress::LocalHost);
    // Writes to the data connection (waiting until there is one).
    static Action dataSend(const QByteArray &bytes);
    // Closes the data connection once everything written has left (over
    // TLS: its close_notify, then the TCP close).
    static Action dataClose();
    // Sends bytes every so many milliseconds (0: as fast as the client
    // takes them) for as long as the connection stays open; the actions
    // after it never run. A server that keeps talking.
    static Action repeat(const QByteArray &bytes, int milliseconds);
    // The same on the data connection, once there is one.
    static Action dataRepeat(const QByteArray &bytes, int milliseconds);
    // Over TLS: sends close_notify once everything written has left and
    // keeps the TCP connection open until the client closes it.
    static Action dataCloseNotify();
    // Closes the TCP connection once everything written has left, without
    // a TLS close_notify before it; after dataCloseNotify, the connection
    // kept open for the client.
    static Action dataCloseWithoutNotify();
    // Resets the data connection once the client has received everything
    // written (after dataCloseNotify, the connection kept open for the
    // client).
    static Action dataReset();
    // Waits until the client has closed the data connection.
    static Action dataAwaitClientClose();
    // Waits until the client has sent a command of verb after the command
    // the reaction answers: what follows comes after the client's next
    // command, however quickly that is sent.
    static Action awaitCommand(const QByteArray &verb);

    explicit FakeFtpServer(QObject *parent = nullptr);
    ~FakeFtpServer() override;

    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const { return mServer.serverPort(); }

    void setGreeting(const Reaction &actions) { mGreeting = actions; }
    // The reaction to every command of a verb (replacing earlier ones).
    void on(const QString &verb, const Reaction &actions);
    // A further reaction, for the next command of the verb after those
    // already queued.
    void thenOn(const QString &verb, const Reaction &actions);
    // Answer to commands without a reaction; CR LF is added.
    void setDefaultReply(const QByteArray &line) { mDefaultReply = line; }
    void setTls(const QString &certificateFile, const QString &keyFile);

    // Command lines received, without CR LF, in order.
    QStringList received() const { return mReceived; }
    QList<QByteArray> receivedLines() const { return mReceivedLines; }
    // Every byte received on the control connection.
    QByteArray receivedBytes() const { return mReceivedBytes; }
    // How many lines the server had sent on the control connection when
    // the command at index of received() came.
    int linesSentBefore(qsizetype index) const { return mLinesSentBefore.value(index, -1); }
    // When the command at index of received() came, in milliseconds since
    // the server was made.
    qint64 receivedAt(qsizetype index) const { return mReceivedAt.value(index, -1); }
    // What arrived on data connections (uploads).
    QByteArray dataReceived() const { return mDataReceived; }
    int connectionCount() const { return mConnections; }
    bool isConnected() const;
    // The client closed the data connection, before the server or after
    // it.
    bool dataClosedByClient() const { return mDataClosedByClient; }
    // How many commands had come when the client ended the last data
    // connection; -1 while it has not.
    int commandsAtDataEnd() const { return mCommandsAtDataEnd; }

signals:
    void commandReceived(const QString &line);

private:
    // Hands each incoming connection to the server before Qt makes a plain
    // socket of it, so that it can become a QSslSocket.
    class Listener : public QTcpServer
    {
    public:
        Listener(FakeFtpServer *owner, void (FakeFtpServer::*accept)(qintptr))
            : mOwner(owner)
            , mAccept(accept)
        {
        }

    protected:
        void incomingConnection(qintptr descriptor) override;

    private:
        FakeFtpServer *mOwner;
        void (FakeFtpServer::*mAccept)(qintptr);
    };

    void accept(qintptr descriptor);
    void readCommands();
    void runActions();
    void acceptData(qintptr descriptor);
    void useDataSocket(QSslSocket *socket);
    void startDataTls();
    bool dataFlushed();
    // Sends the data connection's TLS close_notify and keeps the TCP
    // connection open on a descriptor of its own until the client closes
    // it.
    void sendCloseNotify();
    void readLingering();
    void dropLingering();
    // The next close of descriptor sends a reset.
    static void resetDescriptor(int descriptor);
    void readData();
    void repeatOnce();

    Listener mServer{this, &FakeFtpServer::accept};
    Listener mDataListener{this, &FakeFtpServer::acceptData};
    QPointer<QSslSocket> mControl;
    QPointer<QSslSocket> mData;
    int mLingering = -1;
    QSocketNotifier *mLingeringNotifier = nullptr;
    bool mDataTls = false;
    Reaction mGreeting;
    QHash<QString, QList<Reaction>> mReactions;
    QByteArray mDefaultReply = "502 Command not implemented.";
    QString mCertificateFile;
    QString mKeyFile;
    QStringList mReceived;
    QList<QByteArray> mReceivedLines;
    QByteArray mReceivedBytes;
    QList<int> mLinesSentBefore;
    QList<qint64> mReceivedAt;
    QElapsedTimer mClock;
    int mLinesSent = 0;
    QByteArray mInput;
    QByteArray mDataReceived;
    QByteArray mLastPortArgument;
    QList<Action> mPending;
    QTimer mPauseTimer;
    QTimer mRepeatTimer;
    Action mRepeat{Action::Kind::Repeat, {}, 0, {}};
    bool mWaitingForTls = false;
    bool mDataClosedByClient = false;
    int mCommandsAtDataEnd = -1;
    int mConnections = 0;
};
