#pragma once

#include "input/shortcut/Keycap.h"
#include "input/shortcut/ShortcutPickerModel.h"

#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

namespace orvelle::ui { class TextButton; }
namespace orvelle::input {

class KeycapRow;

// A large key cap of the picker's legend: the key's name, the cap widening for a long one.
class LegendKey : public Keycap {
    Q_OBJECT
public:
    explicit LegendKey(ShortcutModifierKey key, QWidget* parent = nullptr);
    static constexpr qreal height = 64;
    static QFont font();

protected:
    void paintContent(QPainter& painter, const QRectF& cap) override;
    qreal labelWidth() const override;
};

// The "Dictation shortcut" sheet: what the user holds, what the recorder concludes, the four allowed keys,
// and Cancel / Save. A view only: the model decides.
class ShortcutPicker : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutPicker(ShortcutPickerModel& model, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Dictation shortcut"); }

    static constexpr int sheetWidth = 520;
    static constexpr int margin = 28;
    ui::TextButton* saveButton() const { return save_; }
    QLabel* caption() const { return caption_; }
    KeycapRow* readoutRow() const { return row_; }
    const std::array<LegendKey*, 4>& legend() const { return legend_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();

    ShortcutPickerModel& model_;
    QWidget* area_ = nullptr;
    QVBoxLayout* areaLayout_ = nullptr;
    KeycapRow* row_ = nullptr;
    QLabel* caption_ = nullptr;
    std::array<LegendKey*, 4> legend_{};
    ui::TextButton* save_ = nullptr;
};

}  // namespace orvelle::input
