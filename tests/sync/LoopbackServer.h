#pragma once
// A small web server on 127.0.0.1 for the synchroniser's tests, its benchmark
// and trying the program by hand. It serves the files of a folder and answers
// the server's scripts from it:
//   /<folder>/<name>.php?grp=G or ?email=G  ->  <root>/<folder>/<name>/G.csv
//   any other path                          ->  <root>/<path>
// and gives fault answers for paths under a fault's name (or set by a test):
//   /404/...  not found          /500/...   an error with an HTML page
//   /reset/.. the connection cut in the middle of the body
//   /stall/.. half the body, then nothing     /empty/... 200 without a body
//   /file-redirect/...  a redirect to file:///etc/hostname
//   /moved/...          a redirect to the same path without "/moved"
// Every request line is kept.

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace synctest {

enum class Fault { None, NotFound, ServerError, ResetMidBody, Stall, FileRedirect, Empty, Moved };

class LoopbackServer {
public:
    explicit LoopbackServer(QString root);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); returns the port.
    quint16 start(quint16 port = 0);
    // Stops listening: the server is down.
    void stop();
    quint16 port() const { return m_port; }
    QString base() const;

    // Requests whose path begins with `prefix` get the fault.
    void setFault(const QString& prefix, Fault fault);
    QStringList requests() const;
    void clearRequests();
    // Called with each request line before it is answered (on the server's thread).
    void setOnRequest(std::function<void(const QString&)> onRequest);

private:
    void serve();
    void answer(int fd);

    QString m_root;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    QStringList m_requests;
    std::map<QString, Fault> m_faults;
    std::function<void(const QString&)> m_onRequest;
};

} // namespace synctest
