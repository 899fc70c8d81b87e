// What fetching alone costs on Qt's network access, for comparison with brindle_download_floor
// (the program's own download service): the processor time to fetch COUNT feeds one after
// another, asked for as the download service asks (no cache, redirects by hand, a transfer
// timeout), once in full and once more with the validators of the first answers.
//   brindle_fetch_floor BASE_URL COUNT
// fetches BASE_URL/feed<i>.xml, i = 1..COUNT, and prints one line:
// "full_cpu_s=<x> conditional_cpu_s=<x> not_modified=<n> process_cpu_s=<x>". The first pass
// includes loading the network backends, as any first request of a process does.
#include "processor_seconds.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Validators
{
    QByteArray etag;
    QByteArray lastModified;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = arguments.size() == 3 ? arguments.at(2).toInt() : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: brindle_fetch_floor BASE_URL COUNT\n");
        return 2;
    }
    const QString base = arguments.at(1);
    QNetworkAccessManager manager;
    std::vector<Validators> validators(std::size_t(count) + 1);
    int feed = 0;
    bool conditional = false;
    int notModified = 0;
    const double started = processorSeconds();
    double fullEnded = 0;
    double conditionalEnded = 0;

    std::function<void()> fetchNext = [&] {
        if (feed == count) {
            if (conditional) {
                conditionalEnded = processorSeconds();
                app.quit();
                return;
            }
            fullEnded = processorSeconds();
            conditional = true;
            feed = 0;
        }
        ++feed;
        QNetworkRequest request(QUrl(base + QStringLiteral("/feed%1.xml").arg(feed)));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(30000);
        const Validators &known = validators[std::size_t(feed)];
        if (conditional && !known.etag.isEmpty())
            request.setRawHeader("If-None-Match", known.etag);
        if (conditional && !known.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", known.lastModified);
        QNetworkReply *reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            reply->readAll();
            if (conditional) {
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                notModified += status == 304 ? 1 : 0;
            } else {
                validators[std::size_t(feed)] = {reply->rawHeader("ETag"),
                                                 reply->rawHeader("Last-Modified")};
            }
            reply->deleteLater();
            QMetaObject::invokeMethod(&app, fetchNext, Qt::QueuedConnection);
        });
    };
    QMetaObject::invokeMethod(&app, fetchNext, Qt::QueuedConnection);
    app.exec();
    std::printf("full_cpu_s=%.4f conditional_cpu_s=%.4f not_modified=%d process_cpu_s=%.4f\n",
                fullEnded - started, conditionalEnded - fullEnded, notModified, processorSeconds());
    return 0;
}
