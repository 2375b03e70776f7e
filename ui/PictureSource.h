#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

namespace orvelle::ui {

// Pictures that live at an address, such as a service's logo. A view asks each time it draws, and shows
// its own stand-in until the picture has arrived, and for good when it cannot be had.
class PictureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The picture at `address` once it is here; the first question starts fetching it.
    virtual std::optional<QImage> picture(const QUrl& address) = 0;

signals:
    void arrived(const QUrl& address);
};

}  // namespace orvelle::ui
