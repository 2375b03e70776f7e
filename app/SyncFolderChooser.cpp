/*
 * Builds the function that asks for a folder: each call opens a dialog without blocking, reports
 * the chosen path or nullopt through done, and returns a closure that withdraws the question.
 */
#include "app/SyncFolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace orvelle::app {

settingsmodels::HistorySyncSetup::ChooseFolder SyncFolderChooser::over(std::function<QWidget*()> window) {
    return [window = std::move(window)](const QString& current,
                                        settingsmodels::HistorySyncSetup::Answer done) -> std::function<void()> {
        auto* dialog = new QFileDialog(window ? window() : nullptr, title(), current.isEmpty() ? QDir::homePath() : current);
        dialog->setObjectName(QStringLiteral("syncFolderChooser"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Shared by the finished handler and the returned closure, which can outlive the dialog.
        // Whichever clears it first settles the question, so done runs at most once.
        auto open = std::make_shared<bool>(true);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done), open](int result) {
            if (!std::exchange(*open, false)) return;
            const QStringList chosen = dialog->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty()) done(chosen.front());
            else done(std::nullopt);
        });
        dialog->open();
        return [guard = QPointer<QFileDialog>(dialog), open] {
            *open = false;  // closed unanswered
            // Closing emits finished too, so the flag has to be false by now or done would get
            // nullopt. The guard is null once the dialog has deleted itself.
            if (guard) guard->close();
        };
    };
}

}  // namespace orvelle::app
