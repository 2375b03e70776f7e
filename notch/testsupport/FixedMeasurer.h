#pragma once

#include "ui/TextMeasurer.h"

#include <QHash>

namespace orvelle::testing {

// Fixed text widths: a width per text where given, else `perCharacter` for each UTF-16 unit.
class FixedMeasurer final : public ui::TextMeasurer {
public:
    explicit FixedMeasurer(qreal perCharacter = 6) : perCharacter_(perCharacter) {}
    void set(const QString& text, qreal width) { widths_[text] = width; }
    qreal width(const QString& text, const QFont&) const override {
        const auto it = widths_.constFind(text);
        return it != widths_.constEnd() ? *it : perCharacter_ * qreal(text.size());
    }

private:
    qreal perCharacter_;
    QHash<QString, qreal> widths_;
};

}  // namespace orvelle::testing
