/*
 * Stands in for the desktop and the translation service, so translation can be tested without a
 * real focus, clipboard or network. The reader and typist answer from plain fields the test sets
 * and record what they were asked. The translator hands out futures that are either resolved at
 * once from a queue or held until the test resolves them or the caller cancels.
 */
#pragma once

#include "core/Async.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/SelectionReader.h"
#include "settingsmodels/SelectionTypist.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <memory>

namespace orvelle::testing {

// A desktop whose focus and selection the test sets; the focus is a field number.
class FakeSelectionReader final : public settingsmodels::SelectionReader {
public:
    std::optional<QString> selected;
    bool inGoogleDocs = false;
    std::optional<QString> copied;  // what the copy read gives
    int copyReads = 0;
    int focusedField = 1;           // 0: nothing focused
    // Called when the copy read is asked; by default it answers at once.
    bool answerCopyLater = false;
    // Filled only when answerCopyLater is set; the test calls it to finish the read. A second held
    // read replaces the first callback.
    std::function<void(std::optional<QString>)> pendingCopy;

    std::optional<QString> readSelectedText() override { return selected; }
    bool isFocusedInGoogleDocs() override { return inGoogleDocs; }
    void readHighlightByCopying(std::function<void(std::optional<QString>)> done) override {
        ++copyReads;
        if (answerCopyLater) pendingCopy = std::move(done);
        else done(copied);
    }
    std::unique_ptr<settingsmodels::FocusMark> markFocus() override {
        if (focusedField == 0) return nullptr;
        struct Mark final : settingsmodels::FocusMark {
            // The mark compares with the reader's field at the time of asking, so moving focus
            // from 1 to 2 makes it false and moving back makes it true again. It points at the
            // reader, which must outlive it.
            const FakeSelectionReader* reader;
            int field;
            bool stillFocused() const override { return reader->focusedField == field; }
        };
        auto mark = std::make_unique<Mark>();
        mark->reader = this;
        mark->field = focusedField;
        return mark;
    }
};

class FakeSelectionTypist final : public settingsmodels::SelectionTypist {
public:
    QStringList typed;
    QStringList clipboard;
    bool accepts = true;
    void insertText(const QString& text, std::function<void(bool)> done) override {
        // Empty text is refused even when accepts is true, and refused text is not recorded; done
        // runs before insertText returns.
        const bool ok = accepts && !text.isEmpty();
        if (ok) typed.append(text);
        done(ok);
    }
    void copyToClipboard(const QString& text) override { clipboard.append(text); }
};

// A translator whose answers the test gives; it records every request.
class ScriptedTranslator {
public:
    struct Request {
        QString text;
        QString target;
        QMap<QString, QString> styles;
    };
    QList<Request> requests;
    std::deque<settingsmodels::Translation::TranslationResult> answers;  // answered at once, in order; else held
    QList<Async<settingsmodels::Translation::TranslationResult>::Promise> held;
    int cancelled = 0;

    // The closure refers to this object, which must outlive it. Requests are recorded first,
    // whether answered or held.
    settingsmodels::Translation::Translator closure() {
        return [this](const QString& text, const QString& target, const QMap<QString, QString>& styles) {
            requests.append({text, target, styles});
            Async<settingsmodels::Translation::TranslationResult>::Promise p;
            if (!answers.empty()) {
                // Resolved before the future is handed out, so the caller receives one that
                // already has its answer.
                p.resolve(answers.front());
                answers.pop_front();
            } else {
                // Cancelling counts and resolves the request with an error. Its entry stays in
                // held, so the positions of the other held requests do not shift.
                p.onCancel([this, p] {
                    ++cancelled;
                    p.resolve(std::unexpected(QStringLiteral("cancelled")));
                });
                held.append(p);
            }
            return p.future();
        };
    }
};

}  // namespace orvelle::testing
