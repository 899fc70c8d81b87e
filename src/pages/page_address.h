#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The addresses under which the page view shows page files, and what each page may load through
// them. Only the data home's custom/ and system/ folders are served, and each page has an origin
// of its own by where its file lies:
//
//     <data home>/custom/8F99/rss_main.htm   <->
//     brindle-page://8f99.custom/custom/8F99/rss_main.htm <data home>/custom/rss_main.htm <->
//     brindle-page://custom/custom/rss_main.htm <data home>/system/brindle/about.htm   <->
//     brindle-page://system/system/brindle/about.htm
//
// Relative pictures and style sheets resolve beside a page and keep its origin. A page of a
// subscription's folder may load that folder only; a page written straight into custom/ (from
// the built-in templates) may load nothing of a subscription; both may show the shared pictures
// of system/. Brindle's own pages in system/ may load what is in system/.
namespace brindle {

QByteArray pageSchemeName();

// The address showing a page file, or an empty QUrl when the file does not exist or does not lie
// inside the data home's custom/ or system/ folder (symbolic links resolved).
QUrl pageUrlForFile(const QString &dataHome, const QString &filePath);

// The canonical path of the regular file an address of the scheme names, when the request may
// have it, or an empty string. initiator is the origin that asked: empty for a page the program
// itself opens, else a page of the scheme, which gets only what its own origin may load (any
// other initiator, a web page say, gets nothing).
QString pageFileForUrl(const QString &dataHome, const QUrl &url, const QUrl &initiator = QUrl());

} // namespace brindle
