#include "replay/reconstruction_fetcher.h"

#include "common/console.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool is_web_scheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Why an address cannot be fetched, or nothing.
QString address_problem(const QUrl& url)
{
    if (url.isEmpty())
        return QStringLiteral("The address is empty.");
    if (!url.isValid())
        return QStringLiteral("The address is not valid.");
    if (!is_web_scheme(url))
        return QStringLiteral("Only http and https addresses can be fetched.");
    if (url.host().isEmpty())
        return QStringLiteral("The address is not valid.");
    return {};
}

bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Servers often send text/plain or an XML type for pages; a missing type is
// given the benefit of the doubt. Images, archives and the like are not pages.
bool may_be_page(const QByteArray& content_type)
{
    const QByteArray type = content_type.split(';').value(0).trimmed().toLower();
    return type.isEmpty() || type.startsWith("text/") || type == "application/xhtml+xml" ||
           type == "application/xml";
}

QString site_of(const QUrl& url)
{
    if (!url.host().isEmpty())
        return url.host();
    const QString text = url.toString();
    return text.isEmpty() ? QStringLiteral("(no address)")
                          : QLatin1Char('"') + text + QLatin1Char('"');
}

QString too_large_text()
{
    return QStringLiteral("The page is larger than %1 MB.")
        .arg(ReconstructionFetcher::MAX_BYTES / (1024 * 1024));
}

} // namespace

ReconstructionFetcher::ReconstructionFetcher(QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { fail(timeout_text()); });
}

ReconstructionFetcher::~ReconstructionFetcher()
{
    stop();
}

void ReconstructionFetcher::fetch(const QUrl& url)
{
    stop();
    active_ = true;
    requested_ = url;
    const QString problem = address_problem(url);
    if (!problem.isEmpty()) {
        // Never inside fetch(): the caller is still in the middle of its call.
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation, problem] {
                if (generation == generation_)
                    fail(problem);
            },
            Qt::QueuedConnection);
        return;
    }
    timer_.start(timeout_ms_);
    start_request(url);
}

void ReconstructionFetcher::cancel()
{
    stop();
}

bool ReconstructionFetcher::busy() const
{
    return active_;
}

void ReconstructionFetcher::start_request(const QUrl& url)
{
    current_ = url;
    visited_.append(url);
    body_.clear();
    head_checked_ = false;

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", USER_AGENT);
    // Redirects are followed here, so each hop is checked and counted the same way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!head_checked_)
            check_head();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (!head_checked_ && check_head())
            return;
        read_body();
    });
    connect(reply, &QNetworkReply::finished, this, &ReconstructionFetcher::on_finished);
}

bool ReconstructionFetcher::check_head()
{
    QNetworkReply* reply = reply_;
    const QVariant status_value = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status_value.isValid())
        return false;
    head_checked_ = true;
    const int status = status_value.toInt();

    const QByteArray location = reply->rawHeader("Location");
    if (is_redirect(status) && !location.isEmpty()) {
        const QUrl next = current_.resolved(QUrl(QString::fromUtf8(location)));
        // visited_ holds one address more than the redirects taken so far.
        if (visited_.size() > MAX_REDIRECTS || visited_.contains(next)) {
            fail(QStringLiteral("Too many redirects."));
            return true;
        }
        if (!address_problem(next).isEmpty()) {
            fail(QStringLiteral("The page redirected to an address that cannot be fetched."));
            return true;
        }
        drop_reply();
        start_request(next);
        return true;
    }
    if (status < 200 || status >= 300) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        fail(reason.isEmpty()
                 ? QStringLiteral("The server answered with HTTP status %1.").arg(status)
                 : QStringLiteral("The server answered with HTTP status %1 (%2).")
                       .arg(status)
                       .arg(reason));
        return true;
    }
    if (!may_be_page(reply->rawHeader("Content-Type"))) {
        fail(QStringLiteral("The address did not return a web page."));
        return true;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MAX_BYTES) {
        fail(too_large_text());
        return true;
    }
    return false;
}

void ReconstructionFetcher::read_body()
{
    if (!reply_)
        return;
    // Checked before reading, so no more than the cap is ever held here.
    if (body_.size() + reply_->bytesAvailable() > MAX_BYTES) {
        fail(too_large_text());
        return;
    }
    body_ += reply_->readAll();
}

void ReconstructionFetcher::on_finished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    if (!head_checked_ && check_head())
        return;
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("Could not fetch the page: %1").arg(reply->errorString()));
        return;
    }
    read_body();
    if (reply_ != reply)
        return;
    succeed();
}

void ReconstructionFetcher::fail(const QString& message)
{
    const QString site = site_of(requested_);
    stop();
    console::print(
        QStringLiteral("Error fetching reconstruction page from %1: %2").arg(site, message));
    emit failed(message);
}

void ReconstructionFetcher::succeed()
{
    const QString html = QString::fromUtf8(body_);
    const QUrl url = current_;
    stop();
    emit fetched(html, url);
}

void ReconstructionFetcher::stop()
{
    ++generation_;
    active_ = false;
    timer_.stop();
    drop_reply();
    visited_.clear();
    body_.clear();
    body_.squeeze();
}

void ReconstructionFetcher::drop_reply()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    reply_ = nullptr;
    // Our handlers must not see the finished() that abort() sends.
    reply->disconnect(this);
    // After an error status Qt reports an error of its own a moment later, which
    // on an aborted reply draws a warning; deleting the reply closes it as well.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400)
        reply->abort();
    reply->deleteLater();
}

QString ReconstructionFetcher::timeout_text() const
{
    const double seconds = timer_.interval() / 1000.0;
    return QStringLiteral("The page did not answer within %1 %2.")
        .arg(QString::number(seconds, 'g', 6),
             seconds == 1.0 ? QStringLiteral("second") : QStringLiteral("seconds"));
}
