#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QWidget>

namespace orvelle::identity {

// The orange "STAGING" badge that follows the wordmark in staging builds.
class StagingTag : public QWidget {
    Q_OBJECT
public:
    explicit StagingTag(qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static constexpr QColor fill = ui::Theme::brand;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    qreal size_;
};

// The product wordmark drawn in a colour, followed by the staging badge in staging builds.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    Wordmark(qreal size, QColor colour, QWidget* parent = nullptr);
    // `staging` stands in for the build environment (tests render both).
    Wordmark(qreal size, QColor colour, bool staging, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasStagingTag() const { return tag_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF imageSize() const;
    qreal size_;
    QColor colour_;
    StagingTag* tag_ = nullptr;
};

// A sign-in screen's title with an optional detail line that wraps.
class AuthHeading : public QWidget {
    Q_OBJECT
public:
    AuthHeading(const QString& title, const std::optional<QString>& detail, QWidget* parent = nullptr);
    static constexpr QColor titleColour = ui::Theme::inkWarm;
    static constexpr QColor detailColour = ui::Theme::inkSecondary;
};

}  // namespace orvelle::identity
