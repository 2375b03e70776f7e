#pragma once

#include "input/shortcut/MacKeycap.h"
#include "input/shortcut/MacShortcutPickerModel.h"

#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

namespace orvelle {

class TextButton;
class MacKeycapRow;

// A large key cap of the picker's legend: the key's symbol above its name (fn: "fn" above a globe).
class MacLegendKey : public MacKeycap {
    Q_OBJECT
public:
    explicit MacLegendKey(MacShortcutKey key, QWidget* parent = nullptr);
    static constexpr qreal height = 64;

protected:
    void paintContent(QPainter& painter, const QRectF& cap) override;
    qreal labelWidth() const override { return 0; }

private:
    MacShortcutKey key_;
};

// The "Dictation shortcut" sheet: what the user holds, what the recorder concludes, the four allowed keys,
// and Cancel / Save. A view only: the model decides.
class MacShortcutPicker : public QWidget {
    Q_OBJECT
public:
    explicit MacShortcutPicker(MacShortcutPickerModel& model, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 520;
    static constexpr int margin = 28;
    TextButton* saveButton() const { return save_; }
    QLabel* caption() const { return caption_; }
    MacKeycapRow* readoutRow() const { return row_; }
    const std::array<MacLegendKey*, 4>& legend() const { return legend_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();

    MacShortcutPickerModel& model_;
    QWidget* area_ = nullptr;
    QVBoxLayout* areaLayout_ = nullptr;
    MacKeycapRow* row_ = nullptr;
    QLabel* caption_ = nullptr;
    std::array<MacLegendKey*, 4> legend_{};
    TextButton* save_ = nullptr;
};

}  // namespace orvelle
