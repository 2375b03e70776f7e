/*
 * Opens a menu of titles from a mouse press, a key or a screen reader, and hands the chosen title
 * to onPick. Choosing does not change the selection: the owner does that through setSelected,
 * which also tells assistive tools. Two accessible classes present the widget as a combo box with
 * one child per title. They read titles and selection from the widget at each query, so they keep
 * no copy that could go stale.
 */
#include "dictionary/MenuAnchor.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include <mutex>

namespace orvelle::dictionary {

namespace {

// One title of the menu, as a choice of the combo box: checked while selected, picked by its action.
class ChoiceAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChoiceAccessible(MenuAnchor* anchor, int index) : anchor_(anchor), index_(index) {}

    // A choice can outlive its title: after the list shrinks from five titles to three, the
    // choices at 3 and 4 turn invalid and neither name a title nor pick one.
    bool isValid() const override { return anchor_ && index_ < anchor_->titles().size(); }
    // A choice has no QObject behind it, so window, parent and position are all taken from the
    // anchor.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return anchor_ ? anchor_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(anchor_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? anchor_->titles().at(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The choices are listed where the control is; the menu shows them when it opens.
    QRect rect() const override { return anchor_ ? QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.checkable = true;
        // Compared by text, as in buildMenu, so equal titles would all be shown as selected.
        s.selected = s.checked = isValid() && anchor_->selected() == anchor_->titles().at(index_);
        s.invisible = !anchor_ || !anchor_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the actions of an interface through this cast; without it the choice could be
        // read but not pressed.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The title is looked up when the action runs, so the pick follows the current list.
        if (name == pressAction() && isValid()) anchor_->pick(anchor_->titles().at(index_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the widget is destroyed, which the methods above check before they use it.
    QPointer<MenuAnchor> anchor_;
    int index_;
};

// The control as a combo box: the titles are its choices.
class AnchorAccessible final : public QAccessibleWidget {
public:
    explicit AnchorAccessible(MenuAnchor* anchor) : QAccessibleWidget(anchor, QAccessible::ComboBox) {}
    ~AnchorAccessible() override {
        // Registered interfaces belong to Qt's accessibility cache, so they are released by id and
        // not with delete.
        for (QAccessible::Id id : std::as_const(choices_)) QAccessible::deleteAccessibleInterface(id);
    }
    MenuAnchor* anchor() const { return static_cast<MenuAnchor*>(widget()); }

    int childCount() const override { return int(anchor()->titles().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // A choice is registered on first request and then reused, so an index keeps one id and
        // one object. indexOfChild depends on this because it compares pointers.
        if (!choices_.contains(index))
            choices_.insert(index, QAccessible::registerAccessibleInterface(new ChoiceAccessible(anchor(), index)));
        return QAccessible::accessibleInterface(choices_.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = choices_.cbegin(); it != choices_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        // A choice that child() has not created yet cannot be found here.
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description || t == QAccessible::Value) return anchor()->shownText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        return s;
    }
    QStringList actionNames() const override { return QStringList{showMenuAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        // Press opens the menu just as the show-menu action does; other actions, such as setting
        // the focus, go to the base class.
        if (name == showMenuAction() || name == pressAction()) anchor()->openMenu();
        else QAccessibleWidget::doAction(name);
    }

private:
    mutable QHash<int, QAccessible::Id> choices_;
};

QAccessibleInterface* anchorAccessible(const QString&, QObject* object) {
    if (auto* anchor = qobject_cast<MenuAnchor*>(object)) return new AnchorAccessible(anchor);
    // Null tells Qt that this factory does not handle the object, so it can try others.
    return nullptr;
}

}  // namespace

MenuAnchor::MenuAnchor(QWidget* parent) : QWidget(parent) {
    static std::once_flag once;
    // The factory is global to the process and serves every anchor, so the first one built
    // installs it.
    std::call_once(once, [] { QAccessible::installFactory(anchorAccessible); });
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click opens the menu without moving the focus.
    setFocusPolicy(Qt::TabFocus);
}

void MenuAnchor::setSelected(std::optional<QString> selected) {
    // Setting the same title again sends no event, so screen readers do not announce a change that
    // did not happen.
    if (selected_ == selected) return;
    selected_ = std::move(selected);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void MenuAnchor::pick(const QString& title) {
    if (onPick) onPick(title);
}

QMenu* MenuAnchor::buildMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setMinimumWidth(width());
    for (const QString& title : titles_) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(selected_ && *selected_ == title);
        // The menu is the context object, so the connection ends with it. The title is copied
        // because the list may be replaced while the menu is open.
        QObject::connect(action, &QAction::triggered, menu, [this, title] {
            if (onPick) onPick(title);
        });
    }
    return menu;
}

void MenuAnchor::openMenu() {
    QMenu* menu = buildMenu(this);
    // popup() returns at once, so the menu must outlive this call and delete itself. Otherwise
    // each opening would leave one more child on the anchor.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuPosition());
}

void MenuAnchor::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the press is not passed on
    openMenu();
}

void MenuAnchor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        openMenu();
        event->accept();
        return;
    // Other keys stay unaccepted in QWidget, so parent widgets can handle them.
    default: QWidget::keyPressEvent(event);
    }
}

}  // namespace orvelle::dictionary
