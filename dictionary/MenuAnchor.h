#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace orvelle::dictionary {

// A transparent area that opens a pop-up menu of titles under itself on a mouse press, or on Space, Enter
// or Down once Tab has reached it (4 below its bottom-left corner, at least as wide as itself), with a
// check mark on the selected title, and reports the chosen title. The menu is built afresh on every
// opening. Screen readers find a combo box with its accessible name, the shown text as its description
// and the titles as its choices, the selected one checked; each choice can be picked from there.
class MenuAnchor : public QWidget {
    Q_OBJECT
public:
    explicit MenuAnchor(QWidget* parent = nullptr);
    void setTitles(QStringList titles) { titles_ = std::move(titles); }
    void setSelected(std::optional<QString> selected);
    // What the control shows while no title is selected.
    void setPlaceholder(QString placeholder) { placeholder_ = std::move(placeholder); }
    std::function<void(const QString&)> onPick;

    const QStringList& titles() const { return titles_; }
    const std::optional<QString>& selected() const { return selected_; }
    QString shownText() const { return selected_.value_or(placeholder_); }
    // The menu a press opens (owned by the caller) and where its top-left corner goes, in global
    // coordinates.
    QMenu* buildMenu(QWidget* parent) const;
    QPoint menuPosition() const { return mapToGlobal(QPoint(0, height() + 4)); }
    void openMenu();
    void pick(const QString& title);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QStringList titles_;
    std::optional<QString> selected_;
    QString placeholder_;
};

}  // namespace orvelle::dictionary
