#pragma once

#include "ui/AccessibleOverlay.h"

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace orvelle::ui {

// The links of a rich-text label and where each is drawn, in the label's coordinates: a screen reader
// gets a button over each, as the label itself lists none. A link broken over two lines is where it starts.
struct LabelLink {
    QString text;
    QString href;
    QRectF rect;
    int position = 0;  // where its text starts in the label's document
};
std::vector<LabelLink> labelLinks(const QLabel& label);

// Makes a rich-text label's links controls: Tab reaches each and Enter follows it (the label's own
// keyboard links), the one that holds the keyboard wears the kit's focus ring (in place of Qt's dotted
// box), and a screen reader finds a push button named by each link's text over where it is drawn, whose
// press follows it as a click would, and is told of the one the keyboard is on as it would be of a button.
class LabelLinkButtons : public QObject {
    Q_OBJECT
public:
    LabelLinkButtons(QLabel& label, std::function<void(const QString& href)> follow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    // Tells the screen reader which link's button the keyboard is on, once the label has moved it.
    void followKeyboardLater();
    std::optional<std::size_t> linkWithKeyboard() const;
    // The ring's outline around the link the keyboard is on (empty when it is on none).
    QPainterPath focusedOutline() const;

    QLabel& label_;
    std::function<void(const QString&)> follow_;
    AccessibleOverlay overlay_;
};

}  // namespace orvelle::ui
