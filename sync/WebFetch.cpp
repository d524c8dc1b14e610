/*
 * Downloads a web address into a temporary file beside the target and renames it over the target
 * once the whole answer has arrived with a 2xx status. During the transfer curl calls onBody,
 * which writes and counts the bytes, and onProgress, which asks whether to go on; both work on the
 * Transfer of the current fetch. A failed fetch removes the temporary file and leaves the target
 * alone. One curl handle is used again for every fetch, so an object can run only one at a time.
 */
#include "sync/WebFetch.h"

#include "sync/RequestId.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace brevio {
namespace {

struct Transfer {
    int fd = -1;
    qint64 written = 0;
    qint64 cap = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const std::function<bool()>* progress = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Counts the bytes that really arrive, so the limit holds even when the server announces no
    // length. With a cap of 100 and 90 written, a block of 20 ends the transfer before any of it
    // is stored.
    if (t->written + qint64(n) > t->cap) {
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    size_t done = 0;
    while (done < n) {
        // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // from where it stopped.
        const ssize_t w = ::write(t->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            t->writeFailed = true;
            return 0;
        }
        done += size_t(w);
    }
    t->written += qint64(n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero result makes curl abort. That happens only when a progress function is set and
    // returns false.
    return (t->progress && *t->progress && !(*t->progress)()) ? 1 : 0;
}

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~GlobalInit() { curl_global_cleanup(); }
};

} // namespace

WebFetch::WebFetch() {
    // Being a function-local static, the library is initialised once, by the first WebFetch, and
    // cleaned up at program exit.
    static GlobalInit init;
    m_curl = curl_easy_init();
}

WebFetch::~WebFetch() {
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

Fetched WebFetch::fetch(const QString& address, const QString& target, bool writeEmpty, QString* problem) {
    auto failed = [&](const QString& why) {
        if (problem) *problem = QStringLiteral("%1: %2").arg(RedactAddress(address), why);
        return Fetched::Failed;
    };
    // Tested before any file is created, so a refused address leaves nothing behind.
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return failed(QStringLiteral("only http and https addresses are fetched"));
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) return failed(QStringLiteral("the web library could not start"));

    const QString temporary = TemporaryBeside(target, QDateTime::currentDateTime());
    Transfer t;
    t.cap = m_limits.maxBytes;
    t.progress = &m_progress;
    t.fd = ::open(QFile::encodeName(temporary).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (t.fd < 0)
        return failed(QStringLiteral("cannot write %1: %2")
                          .arg(temporary, QString::fromLocal8Bit(std::strerror(errno))));

    const QByteArray url = address.toUtf8();
    char error[CURL_ERROR_SIZE] = {};
    // Clears the options of the previous fetch, among them the pointers to its local error buffer
    // and Transfer, which no longer exist.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, since the test above sees only the first
    // address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_limits.connectSeconds);
    // Together with the next option this gives up when less than 1 byte per second arrives for
    // stallSeconds; a slow but steady download has no time limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_limits.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "breviosync");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // curl calls onProgress only when this option is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Closed before the rename, and a failing close counts as a write error, since it can be the
    // first report of lost data.
    const bool closed = ::close(t.fd) == 0;

    QString why;
    // The own causes come first: when onBody ends the transfer, curl reports an error as well, and
    // its text would hide the real reason.
    if (t.tooLarge)
        why = QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBytes);
    else if (t.writeFailed || !closed)
        why = QStringLiteral("cannot write %1").arg(temporary);
    else if (code != CURLE_OK)
        why = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    else if (status < 200 || status > 299)
        why = QStringLiteral("the server answered %1").arg(status);
    if (!why.isEmpty()) {
        QFile::remove(temporary);
        return failed(why);
    }
    // The server answered well but sent nothing, so an existing target keeps its content.
    if (t.written == 0 && !writeEmpty) {
        QFile::remove(temporary);
        return Fetched::Empty;
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // The reason is saved first because removing the temporary file can change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return failed(QStringLiteral("cannot replace %1: %2").arg(target, reason));
    }
    return Fetched::Written;
}

QString RedactAddress(const QString& address) {
    // Matches the scheme and everything up to an '@' that comes before the first '/', '?' or '#'.
    // Only the scheme is put back, so a later '@' and the query stay unchanged.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@]*@"));
    QString out = address;
    out.replace(userInfo, QStringLiteral("\\1"));
    return out;
}

QString PercentEncoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace brevio
