#pragma once

#include "settingsmodels/LanguageList.h"

#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orvelle::settings {

// The searchable picker of up to five languages: the chosen ones as removable chips, the waiting hint,
// the search field and the list (its order frozen while the picker is on screen).
class SpokenLanguagesPicker : public QWidget {
    Q_OBJECT
public:
    // `changes`/`changeSignal`: the list object's signal for a change of the choice (SIGNAL(...)).
    SpokenLanguagesPicker(settingsmodels::LanguageList& list, QObject* changes, const char* changeSignal, int listHeight,
                             QWidget* parent = nullptr);

    static inline const QString searchAccessibleName = QStringLiteral("Search languages");

    QLineEdit* searchField() const { return search_; }
    // The rows shown, by code, in order.
    QStringList shownCodes() const;
    QWidget* row(const QString& code) const;
    // Computes the order anew, as when the picker comes on screen.
    void resetOrder();

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void refresh();

private:
    void rebuildRows();
    void rebuildChips();
    // Widgets made in a rebuild join the window's Tab chain at its end; this puts them back as drawn.
    void orderTabStops();
    // Home, End, Page Up and Page Down on row `from`: the keyboard goes to the row the list is moved to.
    bool moveKeyboard(qsizetype from, int key);

    settingsmodels::LanguageList& list_;
    QList<settingsmodels::SpokenLanguage> order_;
    QWidget* chips_;
    QWidget* hint_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QList<QWidget*> rowWidgets_;
    QList<QWidget*> removeButtons_;
};

}  // namespace orvelle::settings
