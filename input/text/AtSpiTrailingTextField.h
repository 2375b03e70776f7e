#pragma once

#include "core/TrailingReplace.h"
#include "input/desktop/Accessibility.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace orvelle::input {

class KeystrokeInsertion;
class Selection;

// The focused field of one remembered application, for replacing text typed there shortly before. Reads
// and selections go through the accessibility bus; selection moves, deletes and typing are keystrokes,
// sent only while the remembered application is still in front, so that a focus change never edits
// another application's text.
class AtSpiTrailingTextField final : public QObject, public TrailingTextField {
    Q_OBJECT
public:
    // Shared by every copy made for one run: the document verdict is taken once.
    struct Remembered {
        std::optional<bool> isGoogleDocs;
    };

    AtSpiTrailingTextField(std::optional<qint64> app, std::shared_ptr<Remembered> remembered, Selection& selection,
                         KeystrokeInsertion& keys, QObject* parent = nullptr);

    void snapshot(std::function<void(std::optional<TrailingFieldSnapshot>)> done) override;
    void select(UnitRange range, std::function<void(bool)> done) override;
    void extendSelectionLeft(qsizetype count, std::function<void(bool)> done) override;
    void collapseSelectionRight(std::function<void(bool)> done) override;
    void deleteBackward(qsizetype count, std::function<void(bool)> done) override;
    void type(const QString& text, std::function<void(bool)> done) override;
    void pause(Duration duration, std::function<void()> done) override;

private:
    bool rememberedAppInFront() const;
    AxElementRef focusedElement() const;

    std::optional<qint64> app_;
    std::shared_ptr<Remembered> remembered_;
    Selection& selection_;
    KeystrokeInsertion& keys_;
    std::vector<TimerHandle> pauses_;
};

}  // namespace orvelle::input
