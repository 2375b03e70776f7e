#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvelle::ui {

// Places its items left to right at their ideal size and starts a new row when the next one does not
// fit: rows are filled from the left and left ragged, items of a row share its top edge, a row is as tall
// as its tallest item, and rows (and neighbours in a row) are `spacing` apart. Items are never squeezed:
// the first item of a row stays whole even when it is wider than the row. No cache: every pass asks each
// item for its size again.
//
// Items are measured and placed through QLayoutItem, so widgets' layout item margins (Outset) apply.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    qreal flowSpacing() const { return spacing_; }

    // The size the items need for a proposed width (none: one row). With a proposed width the result is
    // that width; without one it is the row's width plus one trailing spacing.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF>& sizes, qreal spacing);
    // Where each item goes inside `bounds`, in order.
    static QList<QRectF> placeSubviews(const QRectF& bounds, const QList<QSizeF>& sizes, qreal spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> shownItems() const;
    QList<QSizeF> itemSizes() const;

    qreal spacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace orvelle::ui
