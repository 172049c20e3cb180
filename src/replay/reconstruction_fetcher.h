#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one reconstruction page without blocking the event loop: http and
// https only, at most MAX_BYTES read, TIMEOUT_MS for the whole fetch, at most
// MAX_REDIRECTS redirects. Exactly one of `fetched` or `failed` follows each
// `fetch`, unless it is cancelled first (then neither).
class ReconstructionFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MAX_BYTES = 5 * 1024 * 1024;
    static constexpr int TIMEOUT_MS = 10000;
    static constexpr int MAX_REDIRECTS = 5;
    static inline const QByteArray USER_AGENT =
        QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");

    explicit ReconstructionFetcher(QObject* parent = nullptr);
    ~ReconstructionFetcher() override;

    // A fetch under way is cancelled first. A URL that is not http or https
    // fails at once (still through `failed`, queued).
    void fetch(const QUrl& url);
    void cancel();
    bool busy() const;

    // Tests shorten the time-out.
    void set_timeout_ms(int ms) { timeout_ms_ = ms; }

signals:
    // The body decoded as UTF-8, and the address it finally came from.
    void fetched(const QString& html, const QUrl& url);
    // A sentence for the user, e.g. "Could not fetch the page: ...".
    void failed(const QString& message);

private:
    void start_request(const QUrl& url);
    // Looks at the status and headers once they are in; true when that ended the
    // request (a failure, or a redirect that was followed).
    bool check_head();
    void read_body();
    void on_finished();
    void fail(const QString& message);
    void succeed();
    // Forgets the fetch under way without a signal.
    void stop();
    void drop_reply();
    QString timeout_text() const;

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    int timeout_ms_ = TIMEOUT_MS;
    QUrl requested_; // names the site in console lines
    QUrl current_;   // after redirects
    QList<QUrl> visited_;
    QByteArray body_;
    bool active_ = false;
    bool head_checked_ = false;
    // Tells a queued failure of an earlier fetch that it no longer counts.
    quint64 generation_ = 0;
};
