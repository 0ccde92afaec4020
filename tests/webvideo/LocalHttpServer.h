#pragma once

// A real HTTP server on 127.0.0.1 for network tests, running on its own thread. It serves canned
// answers by absolute address ("http://host/path?query"), so it also works as the HTTP proxy of
// the code under test: set http_proxy (TScopedHttpProxy) and the code keeps requesting the real
// host names while every request arrives here. Addresses without an answer get a 404.
//
//   TestSupport::TLocalHttpServer Server;
//   TestSupport::TScopedHttpProxy Proxy(Server.ProxyAddress());
//   Server.Serve("http://vimeo.com/moogaloop/load/clip:1", Xml, "text/xml");
//
// Header only, so any test target linking Qt6::Network can use it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace TestSupport {

struct THttpResponse
{
    int Status = 200;
    QByteArray ContentType = "text/html";
    QByteArray Body;
    // More header lines, such as {"Location", "http://..."} for a redirect.
    QList<QPair<QByteArray, QByteArray>> Headers;
    // Sends the headers and this many bytes of the body, then nothing more while the connection
    // stays open (a server that stalls). Negative: send everything.
    qsizetype StallAfterBytes = -1;
    // Sends the body in pieces of ChunkBytes with ChunkDelayMs between them (a slow download).
    qsizetype ChunkBytes = 0;
    int ChunkDelayMs = 0;
};

class TLocalHttpServer
{
public:
    TLocalHttpServer()
    {
        FContext = new QObject;
        FContext->moveToThread(&FThread);
        FThread.start();
        QMetaObject::invokeMethod(
            FContext,
            [this] {
                auto *Server = new QTcpServer(FContext);
                QObject::connect(Server, &QTcpServer::newConnection, Server, [this, Server] {
                    while (QTcpSocket *Socket = Server->nextPendingConnection())
                        Accept(Socket);
                });
                Server->listen(QHostAddress::LocalHost, 0);
                FPort = Server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~TLocalHttpServer()
    {
        QMetaObject::invokeMethod(
            FContext, [this] { delete FContext; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }

    TLocalHttpServer(const TLocalHttpServer &) = delete;
    TLocalHttpServer &operator=(const TLocalHttpServer &) = delete;

    quint16 Port() const { return FPort; }
    // The address to use as the HTTP proxy of the code under test.
    QByteArray ProxyAddress() const { return "http://127.0.0.1:" + QByteArray::number(FPort); }

    void Serve(const QByteArray &Url, const THttpResponse &Response)
    {
        QMutexLocker Guard(&FLock);
        FRoutes.insert(Url, Response);
    }
    void Serve(const QByteArray &Url, const QByteArray &Body, const QByteArray &ContentType = "text/html")
    {
        THttpResponse Response;
        Response.Body = Body;
        Response.ContentType = ContentType;
        Serve(Url, Response);
    }

    // The absolute addresses requested so far, in order of arrival.
    QList<QByteArray> Requests() const
    {
        QMutexLocker Guard(&FLock);
        return FRequests;
    }
    void ClearRequests()
    {
        QMutexLocker Guard(&FLock);
        FRequests.clear();
    }

private:
    // Runs on the server thread: reads one request and answers it, then closes the connection.
    void Accept(QTcpSocket *Socket)
    {
        auto Received = std::make_shared<QByteArray>();
        QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Received] {
            if (Received->contains("\r\n\r\n"))
                return; // already answered; ignore anything more
            Received->append(Socket->readAll());
            const qsizetype End = Received->indexOf("\r\n\r\n");
            if (End >= 0)
                Answer(Socket, Received->left(End));
        });
    }

    void Answer(QTcpSocket *Socket, const QByteArray &Head)
    {
        const QList<QByteArray> Lines = Head.split('\n');
        const QList<QByteArray> RequestLine = Lines.value(0).trimmed().split(' ');
        QByteArray Target = RequestLine.value(1);
        if (Target.startsWith('/')) {
            QByteArray Host;
            for (const QByteArray &Line : Lines)
                if (Line.toLower().startsWith("host:"))
                    Host = Line.mid(5).trimmed();
            Target = "http://" + Host + Target;
        }
        THttpResponse Response;
        {
            QMutexLocker Guard(&FLock);
            FRequests.append(Target);
            if (RequestLine.value(0) == "GET" && FRoutes.contains(Target)) {
                Response = FRoutes.value(Target);
            } else {
                Response.Status = 404;
                Response.Body = "Not found";
                Response.ContentType = "text/plain";
            }
        }
        QByteArray Out = "HTTP/1.1 " + QByteArray::number(Response.Status) + " " + ReasonPhrase(Response.Status) +
                         "\r\nContent-Type: " + Response.ContentType +
                         "\r\nContent-Length: " + QByteArray::number(Response.Body.size()) +
                         "\r\nConnection: close\r\n";
        for (const auto &Header : Response.Headers)
            Out += Header.first + ": " + Header.second + "\r\n";
        Out += "\r\n";
        Socket->write(Out);
        if (Response.StallAfterBytes >= 0) {
            Socket->write(Response.Body.left(Response.StallAfterBytes));
            return;
        }
        if (Response.ChunkBytes <= 0) {
            Socket->write(Response.Body);
            Socket->disconnectFromHost();
            return;
        }
        SendChunks(Socket, Response.Body, 0, Response.ChunkBytes, Response.ChunkDelayMs);
    }

    static void SendChunks(QTcpSocket *Socket, const QByteArray &Body, qsizetype From, qsizetype Size, int DelayMs)
    {
        if (Socket->state() != QAbstractSocket::ConnectedState)
            return;
        Socket->write(Body.mid(From, Size));
        if (From + Size >= Body.size()) {
            Socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> Guarded(Socket);
        QTimer::singleShot(DelayMs, Socket, [Guarded, Body, From, Size, DelayMs] {
            if (Guarded)
                SendChunks(Guarded, Body, From + Size, Size, DelayMs);
        });
    }

    static QByteArray ReasonPhrase(int Status)
    {
        switch (Status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    QThread FThread;
    QObject *FContext = nullptr;
    quint16 FPort = 0;
    mutable QMutex FLock;
    QHash<QByteArray, THttpResponse> FRoutes;
    QList<QByteArray> FRequests;
};

// Sends every HTTP and HTTPS request of this process (and of the programs it starts) to Proxy
// while it lives, so no test reaches the internet; restores the environment afterwards.
class TScopedHttpProxy
{
public:
    explicit TScopedHttpProxy(const QByteArray &Proxy)
    {
        for (const char *Name : Names) {
            FSaved.append({Name, qgetenv(Name)});
            FWasSet.append(qEnvironmentVariableIsSet(Name));
            qunsetenv(Name);
        }
        qputenv("http_proxy", Proxy);
        qputenv("https_proxy", Proxy);
    }
    ~TScopedHttpProxy()
    {
        for (int i = 0; i < FSaved.size(); ++i) {
            if (FWasSet[i])
                qputenv(FSaved[i].first, FSaved[i].second);
            else
                qunsetenv(FSaved[i].first);
        }
    }
    TScopedHttpProxy(const TScopedHttpProxy &) = delete;
    TScopedHttpProxy &operator=(const TScopedHttpProxy &) = delete;

private:
    static constexpr const char *Names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    QList<QPair<const char *, QByteArray>> FSaved;
    QList<bool> FWasSet;
};

} // namespace TestSupport
