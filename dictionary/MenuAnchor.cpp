#include "dictionary/MenuAnchor.h"

#include <QMenu>
#include <QMouseEvent>

namespace orvelle::dictionary {

MenuAnchor::MenuAnchor(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

QMenu* MenuAnchor::buildMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setMinimumWidth(width());
    for (const QString& title : titles_) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(selected_ && *selected_ == title);
        QObject::connect(action, &QAction::triggered, menu, [this, title] {
            if (onPick) onPick(title);
        });
    }
    return menu;
}

void MenuAnchor::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the press is not passed on
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuPosition());
}

}  // namespace orvelle::dictionary
