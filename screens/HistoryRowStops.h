#pragma once

#include "ui/AccessibleOverlay.h"

#include <QUuid>
#include <QWidget>

#include <functional>

namespace orvelle::ui { class SymbolButton; class TickBox; }

namespace orvelle::screens {

// The keyboard's and the screen reader's way into one painted history row, laid over it: the row itself
// takes the keyboard and draws nothing (the list tints the row that holds it), and its copy and delete
// buttons, or its tick box in clean-up mode, are Tab stops that draw themselves only while the keyboard is
// on the row. The pointer passes through to the list, which keeps hovering and clicking the row.
class HistoryRowStops : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString rowName;      // the row as a whole
        QString text;         // read after the name
        QString copyName, deleteName, tickName;
        bool selecting = false;
        bool selected = false;
        // The columns inside the row (the row's top at 0): the tick box's and the two actions' boxes.
        QRectF tick, copy, remove;
        std::vector<ui::AccessibleElement> texts;  // the row's texts where they are drawn
        bool operator==(const Content& o) const {
            return rowName == o.rowName && text == o.text && copyName == o.copyName && deleteName == o.deleteName &&
                   tickName == o.tickName && selecting == o.selecting && selected == o.selected && tick == o.tick &&
                   copy == o.copy && remove == o.remove && texts == o.texts;
        }
    };

    HistoryRowStops(QUuid id, QWidget* parent);

    const QUuid& id() const { return id_; }
    void set(Content content);
    // The widgets Tab stops at, in order: the row, then its tick box or its two actions.
    QList<QWidget*> stops() const;
    // The row or one of its controls holds the keyboard.
    bool holdsKeyboard() const;
    // ... and the window shows where the keyboard is: the row is drawn as the keyboard's.
    bool showsKeyboard() const;
    // Draws the actions (or the tick box) while the keyboard is on the row.
    void followKeyboard();
    ui::SymbolButton* copyButton() const { return copy_; }
    ui::SymbolButton* deleteButton() const { return delete_; }
    ui::TickBox* tickBox() const { return tick_; }
    // The row's texts as screen readers find them, in the row's coordinates.
    const std::vector<ui::AccessibleElement>& texts() const { return overlay_.elements(); }

    std::function<void()> onCopy, onDelete, onToggleSelected;

private:
    QUuid id_;
    Content content_;
    ui::SymbolButton* copy_;
    ui::SymbolButton* delete_;
    ui::TickBox* tick_;
    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace orvelle::screens
