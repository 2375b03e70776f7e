#include "ui/LabelLinkButtons.h"

#include "ui/Drawing.h"
#include "ui/FocusRing.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace orvelle::ui {

namespace {

// The label's style, less the dotted box Qt draws around the link that holds the keyboard: the ring is drawn
// instead.
class NoFocusBox : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* answer) const override {
        if (hint == SH_TextControl_FocusIndicatorTextCharFormat) {
            if (auto* variant = qstyleoption_cast<QStyleHintReturnVariant*>(answer)) variant->variant = QTextCharFormat();
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

}  // namespace

std::vector<LabelLink> labelLinks(const QLabel& label) {
    // Laid out as the label lays out its text: its font, its width, its horizontal alignment, no margin.
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setAlignment(label.alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setHtml(label.text());
    const QRect box = label.contentsRect();
    document.setTextWidth(box.width());
    const qreal top = box.top() + (label.alignment() & Qt::AlignVCenter ? (box.height() - document.size().height()) / 2 : 0);

    std::vector<LabelLink> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            const int at = fragment.position() - block.position();
            const QTextLine line = layout->lineForTextPosition(at);
            if (!line.isValid()) continue;
            const int end = std::min(at + fragment.length(), line.textStart() + line.textLength());
            const qreal left = line.cursorToX(at), right = line.cursorToX(end);
            links.push_back({.text = fragment.text(),
                             .href = fragment.charFormat().anchorHref(),
                             .rect = QRectF(box.left() + origin.x() + left, top + origin.y() + line.y(), right - left, line.height()),
                             .position = fragment.position()});
        }
    }
    return links;
}

LabelLinkButtons::LabelLinkButtons(QLabel& label, std::function<void(const QString& href)> follow)
    : QObject(&label), label_(label), follow_(std::move(follow)), overlay_(label) {
    label.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label.setOpenExternalLinks(false);
    connect(&label, &QLabel::linkActivated, this, [this](const QString& href) { follow_(href); });
    auto* style = new NoFocusBox;
    style->setParent(&label);
    label.setStyle(style);
    label.installEventFilter(this);
    FocusRing::drawOver(&label, &label, [this](const QRectF&) { return focusedOutline(); });
    place();
}

std::optional<std::size_t> LabelLinkButtons::linkWithKeyboard() const {
    const int at = label_.selectionStart();
    if (at < 0 || !label_.hasFocus()) return std::nullopt;
    const auto links = labelLinks(label_);
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i].position == at) return i;
    return std::nullopt;
}

QPainterPath LabelLinkButtons::focusedOutline() const {
    const auto at = linkWithKeyboard();
    if (!at) return {};
    // A little room either side of the text, inside the label.
    const QRectF box = labelLinks(label_)[*at].rect.adjusted(-3, 0, 3, 0).intersected(QRectF(label_.rect()));
    return Drawing::continuousRect(Drawing::strokeInset(box, FocusRing::width), 4);
}

void LabelLinkButtons::followKeyboardLater() {
    // After the label has taken the key, and after Qt has told of the label's own focus.
    QMetaObject::invokeMethod(this, [this] { overlay_.setKeyboardOn(linkWithKeyboard()); }, Qt::QueuedConnection);
}

bool LabelLinkButtons::eventFilter(QObject* watched, QEvent* event) {
    // Tab into the line lands on its first link (Shift+Tab on its last), not on the line with no link
    // chosen, where Enter would do nothing: the label moves between its links as it takes Tab itself.
    if (event->type() == QEvent::FocusIn) {
        followKeyboardLater();
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            watched->event(event);
            QKeyEvent step(QEvent::KeyPress, reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
            QCoreApplication::sendEvent(watched, &step);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) overlay_.setKeyboardOn(std::nullopt);
    // Tab between the links moves the ring, drawn a little outside the text the label repaints.
    if (event->type() == QEvent::KeyPress) {
        label_.update();
        followKeyboardLater();
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange)
        overlay_.updateLater([this] { place(); });
    return false;
}

void LabelLinkButtons::place() {
    std::vector<AccessibleElement> buttons;
    for (const LabelLink& link : labelLinks(label_))
        buttons.push_back(AccessibleElement::button(link.text, link.rect, [this, href = link.href] { follow_(href); }, true));
    overlay_.set(std::move(buttons));
}

}  // namespace orvelle::ui
