// What fetching alone costs through Brindle's own download service, with nothing stored or
// parsed: the processor time to fetch COUNT feeds, once in full and once more with the validators
// of the first answers, JOBS at a time (default 1, one after another as the queue does).
//   brindle_download_floor BASE_URL COUNT [JOBS]
// fetches BASE_URL/feed<i>.xml, i = 1..COUNT, and prints one line in brindle_fetch_floor's form:
// "full_cpu_s=<x> conditional_cpu_s=<x> not_modified=<n> process_cpu_s=<x>".
#include "platform/url_download_service.h"
#include "processor_seconds.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    using brindle::HttpValidators;
    using brindle::UrlDownloadService;
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = arguments.size() >= 3 ? arguments.at(2).toInt() : 0;
    const int jobs = arguments.size() == 4 ? arguments.at(3).toInt() : 1;
    if (count <= 0 || jobs <= 0 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: brindle_download_floor BASE_URL COUNT [JOBS]\n");
        return 2;
    }
    const QString base = arguments.at(1);
    UrlDownloadService service;
    std::vector<HttpValidators> validators(std::size_t(count) + 1);
    int started = 0;
    int ended = 0;
    bool conditional = false;
    int notModified = 0;
    const double begun = processorSeconds();
    double fullEnded = 0;
    double conditionalEnded = 0;

    const auto startNext = [&] {
        const int feed = ++started;
        const QString url = base + QStringLiteral("/feed%1.xml").arg(feed);
        service.start(url, QString::number(feed),
                      conditional ? validators[std::size_t(feed)] : HttpValidators());
    };
    const auto end = [&] {
        if (++ended < count) {
            if (started < count)
                startNext();
            return;
        }
        if (conditional) {
            conditionalEnded = processorSeconds();
            app.quit();
            return;
        }
        fullEnded = processorSeconds();
        conditional = true;
        started = ended = 0;
        for (int i = 0; i < jobs && i < count; ++i)
            startNext();
    };
    QObject::connect(
        &service, &UrlDownloadService::completed, &app,
        [&](const QString &name, qint64, const QByteArray &, const HttpValidators &answer) {
            if (!conditional)
                validators[std::size_t(name.toInt())] = answer;
            end();
        });
    QObject::connect(&service, &UrlDownloadService::notModified, &app, [&] {
        ++notModified;
        end();
    });
    QObject::connect(
        &service, &UrlDownloadService::progress, &app,
        [&](const QString &, UrlDownloadService::StatusKind kind, const QString &text) {
            if (kind != UrlDownloadService::Error)
                return;
            std::fprintf(stderr, "%s\n", qPrintable(text));
            end();
        });
    QMetaObject::invokeMethod(
        &app,
        [&] {
            for (int i = 0; i < jobs && i < count; ++i)
                startNext();
        },
        Qt::QueuedConnection);
    app.exec();
    std::printf("full_cpu_s=%.4f conditional_cpu_s=%.4f not_modified=%d process_cpu_s=%.4f\n",
                fullEnded - begun, conditionalEnded - fullEnded, notModified, processorSeconds());
    return 0;
}
