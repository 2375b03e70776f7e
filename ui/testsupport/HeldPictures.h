#pragma once

#include "ui/PictureSource.h"

#include <QHash>
#include <QList>

namespace orvelle::testing {

// Pictures that arrive only when the test gives them; every address asked for is noted once.
struct HeldPictures final : ui::PictureSource {
    QList<QUrl> asked;
    QHash<QUrl, QImage> given;
    std::optional<QImage> picture(const QUrl& address) override {
        if (!asked.contains(address)) asked.append(address);
        if (const auto it = given.constFind(address); it != given.cend()) return *it;
        return std::nullopt;
    }
    void give(const QUrl& address, const QImage& image) {
        given.insert(address, image);
        emit arrived(address);
    }
};

}  // namespace orvelle::testing
