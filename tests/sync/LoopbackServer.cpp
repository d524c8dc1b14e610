#include "tests/sync/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace synctest {
namespace {

void sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

QByteArray head(int status, const char* reason, qsizetype length, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

// The file a request stands for, under the root (never outside it); "" when none.
QString fileFor(const QString& root, const QUrl& url) {
    QString path = QUrl::fromPercentEncoding(url.path().toUtf8());
    if (path.contains(QLatin1String(".."))) return {};
    if (path.endsWith(QLatin1String(".php"))) {
        const QUrlQuery query(url);
        QString key = query.queryItemValue(QStringLiteral("grp"), QUrl::FullyDecoded);
        if (key.isEmpty()) key = query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
        if (key.isEmpty() || key.contains(QLatin1Char('/'))) return {};
        path = path.left(path.size() - 4) + QLatin1Char('/') + key + QStringLiteral(".csv");
    }
    const QString full = QDir(root).filePath(path.mid(1));
    if (QFileInfo(full).isFile()) return full;
    // the name without regard to case, as a server on Windows would find it
    const QFileInfo info(full);
    for (const QString& entry : QDir(info.absolutePath()).entryList(QDir::Files))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return info.absoluteDir().filePath(entry);
    return {};
}

} // namespace

LoopbackServer::LoopbackServer(QString root) : m_root(std::move(root)) {}

LoopbackServer::~LoopbackServer() {
    stop();
}

quint16 LoopbackServer::start(quint16 port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return 0;
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_stopping = false;
    m_acceptor = std::thread([this] { serve(); });
    return m_port;
}

void LoopbackServer::stop() {
    if (m_listen < 0) return;
    m_stopping = true;
    m_stopped.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_listen = -1;
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& w : m_workers)
        if (w.joinable()) w.join();
    m_workers.clear();
}

QString LoopbackServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LoopbackServer::setFault(const QString& prefix, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[prefix] = fault;
}

QStringList LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LoopbackServer::clearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void LoopbackServer::setOnRequest(std::function<void(const QString&)> onRequest) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onRequest = std::move(onRequest);
}

void LoopbackServer::serve() {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workers.emplace_back([this, fd] {
            answer(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::answer(int fd) {
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, n);
    }
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3) return;
    const QUrl url(QString::fromLatin1(parts[1]));
    const QString path = url.path();
    Fault fault = Fault::None;
    std::function<void(const QString&)> onRequest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests << QString::fromLatin1(line);
        for (const auto& [prefix, f] : m_faults)
            if (path.startsWith(prefix)) fault = f;
        onRequest = m_onRequest;
    }
    if (onRequest) onRequest(QString::fromLatin1(line));
    const std::pair<const char*, Fault> named[] = {
        {"/404/", Fault::NotFound}, {"/500/", Fault::ServerError}, {"/reset/", Fault::ResetMidBody},
        {"/stall/", Fault::Stall},  {"/empty/", Fault::Empty},     {"/file-redirect/", Fault::FileRedirect},
        {"/moved/", Fault::Moved}};
    QUrl served = url;
    for (const auto& [prefix, f] : named)
        if (path.startsWith(QLatin1String(prefix))) {
            if (fault == Fault::None) fault = f;
            served.setPath(path.mid(int(std::strlen(prefix)) - 1));
        }
    switch (fault) {
    case Fault::NotFound: {
        const QByteArray page = "<html><body>Not Found</body></html>";
        sendAll(fd, head(404, "Not Found", page.size(), "Content-Type: text/html\r\n") + page);
        return;
    }
    case Fault::ServerError: {
        const QByteArray page = "<html><body><h1>Internal Server Error</h1></body></html>";
        sendAll(fd, head(500, "Internal Server Error", page.size(), "Content-Type: text/html\r\n") + page);
        return;
    }
    case Fault::Empty:
        sendAll(fd, head(200, "OK", 0));
        return;
    case Fault::FileRedirect:
        sendAll(fd, head(302, "Found", 0, "Location: file:///etc/hostname\r\n"));
        return;
    case Fault::Moved:
        sendAll(fd,
                head(302, "Found", 0, "Location: " + served.toString(QUrl::FullyEncoded).toUtf8() + "\r\n"));
        return;
    default:
        break;
    }
    const QString file = fileFor(m_root, served);
    if (file.isEmpty()) {
        const QByteArray page = "<html><body>Not Found</body></html>";
        sendAll(fd, head(404, "Not Found", page.size(), "Content-Type: text/html\r\n") + page);
        return;
    }
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray body = f.readAll();
    if (fault == Fault::ResetMidBody || fault == Fault::Stall) {
        sendAll(fd, head(200, "OK", body.size() + 1000) + body.left(body.size() / 2));
        if (fault == Fault::Stall) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_stopped.wait_for(lock, std::chrono::seconds(120), [this] { return m_stopping.load(); });
            return;
        }
        linger cut{1, 0}; // a reset, not an orderly close
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
        return;
    }
    sendAll(fd, head(200, "OK", body.size()) + body);
}

} // namespace synctest
