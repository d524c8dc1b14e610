#pragma once
// Fetching an address of the web server into a local file, through libcurl:
// http and https only (redirects too, at most a few), with a connect timeout,
// a stall timeout (no byte for that long ends the fetch) and a size cap. The
// body goes to a temporary file beside the target and is renamed over it only
// when the server answered 2xx with the whole body, so that a target is either
// the old file or the complete new one.

#include <QString>
#include <functional>

namespace brevio {

struct FetchLimits {
    long connectSeconds = 20;
    long stallSeconds = 60;
    qint64 maxBytes = qint64(512) << 20;
};

enum class Fetched {
    Failed,  // no answer, a timeout, a refused address, an answer other than 2xx, a cut body
    Empty,   // a 2xx answer without a body, not written (unless asked for)
    Written, // the target holds the body
};

class WebFetch {
public:
    WebFetch();
    ~WebFetch();
    WebFetch(const WebFetch&) = delete;
    WebFetch& operator=(const WebFetch&) = delete;

    void setLimits(const FetchLimits& limits) { m_limits = limits; }
    const FetchLimits& limits() const { return m_limits; }
    // Called while a transfer runs; returning false ends it (the program is stopping).
    void setProgress(std::function<bool()> progress) { m_progress = std::move(progress); }

    // `writeEmpty`: an empty body still replaces the target. `problem` gets why a
    // fetch failed, with any credentials of the address left out.
    Fetched fetch(const QString& address, const QString& target, bool writeEmpty, QString* problem = nullptr);

private:
    void* m_curl = nullptr;
    FetchLimits m_limits;
    std::function<bool()> m_progress;
};

// The address without the "user:password@" of its authority.
QString RedactAddress(const QString& address);
// A value percent-encoded for a query or a path segment (UTF-8; only letters,
// digits and "-._~" left as they are).
QString PercentEncoded(const QString& value);

} // namespace brevio
