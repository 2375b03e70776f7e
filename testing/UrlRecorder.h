#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace orvelle::testing {

// Stands in for the desktop's URL handlers (QDesktopServices::setUrlHandler), so nothing is launched.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace orvelle::testing
