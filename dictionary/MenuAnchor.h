#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace orvelle::dictionary {

// A transparent area that opens a pop-up menu of titles under itself on a mouse press (4 below its
// bottom-left corner, at least as wide as itself) with a check mark on the selected title, and reports
// the chosen title. The menu is built afresh on every press.
class MenuAnchor : public QWidget {
    Q_OBJECT
public:
    explicit MenuAnchor(QWidget* parent = nullptr);
    void setTitles(QStringList titles) { titles_ = std::move(titles); }
    void setSelected(std::optional<QString> selected) { selected_ = std::move(selected); }
    std::function<void(const QString&)> onPick;

    // The menu a press opens (owned by the caller) and where its top-left corner goes, in global
    // coordinates.
    QMenu* buildMenu(QWidget* parent) const;
    QPoint menuPosition() const { return mapToGlobal(QPoint(0, height() + 4)); }

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    QStringList titles_;
    std::optional<QString> selected_;
};

}  // namespace orvelle::dictionary
