#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::storage { class HistorySyncCoordinator; }
namespace orvelle::settingsmodels {

// The profile's history row: the switch and the sync folder. The user's devices share history through a
// folder (one that a file-sync tool keeps, say); without one, turning synchronisation on asks for it
// first, and the row's folder line asks for another at any time. Main thread.
class HistorySyncSetup : public QObject {
    Q_OBJECT
public:
    // Asks the user for a folder, opening at `current` (empty: none chosen yet), and hands the answer to
    // `done` once: the folder, or none when the user cancelled. The function it gives back closes the
    // chooser without an answer.
    using Answer = std::function<void(std::optional<QString> folder)>;
    using ChooseFolder = std::function<std::function<void()>(const QString& current, Answer done)>;

    HistorySyncSetup(storage::HistorySyncCoordinator& sync, ChooseFolder choose, QObject* parent = nullptr);
    ~HistorySyncSetup() override;

    // The switch: on while synchronisation is on and has a folder to go to.
    bool isOn() const;
    std::optional<QString> folder() const;
    QString statusText() const;
    bool isChoosing() const { return static_cast<bool>(cancelChooser_); }
    // Why the last folder chosen was not taken; none after a good one.
    const std::optional<QString>& problem() const { return problem_; }

    // The switch was flipped: on without a folder asks for one first, and stays off if none is given.
    void setOn(bool on);
    // The folder line was pressed: a folder chosen there is synchronised with at once.
    void chooseFolder();

    // The folder line's texts.
    static QString folderTitle() { return QStringLiteral("Sync folder"); }
    QString folderCaption() const;
    QString folderActionTitle() const;
    QString folderAccessibleName() const;
    static QString notWritableText(const QString& folder);

signals:
    // Anything the row shows changed.
    void changed();

private:
    void ask();
    void answered(const std::optional<QString>& folder);

    storage::HistorySyncCoordinator& sync_;
    ChooseFolder choose_;
    std::function<void()> cancelChooser_;  // while the chooser is open
    std::shared_ptr<bool> pending_;        // its answer is still awaited
    std::optional<QString> problem_;
};

}  // namespace orvelle::settingsmodels
