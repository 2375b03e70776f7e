#pragma once

#include "core/UserDefaults.h"
#include "dictionary/AddWordModel.h"
#include "dictionary/DictionaryScreenModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace orvelle::ui { class RefreshButton; }
namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class TickBox; }
namespace orvelle::dictionary {

class DictionaryRow;
class ToolbarChromeButton;

// The dictionary page of the main window: the title, and a card holding the toolbar (search, sort,
// filter, refresh, clean-up, add), the column titles and the list (rows, placeholders or a message).
class DictionaryScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ui::ToastCenter& toasts;   // where outcomes are reported
        UserDefaults& defaults;    // for the add-word dialog's onboarding flag
        AddWordModel::Track track;         // product events of the add-word dialog
    };

    // Over a model somebody else owns (the dashboard's).
    DictionaryScreen(DictionaryModel& model, Services services, QWidget* parent = nullptr);
    // Over a model of its own, which goes with the screen.
    DictionaryScreen(std::unique_ptr<DictionaryModel> model, Services services, QWidget* parent = nullptr);
    ~DictionaryScreen() override;

    DictionaryScreenModel& screenModel() const { return *screen_; }
    DictionaryModel& model() const { return screen_->model(); }

    // The pop-up menus as they would open now (owned by the caller).
    QMenu* buildSortMenu(QWidget* parent) const;
    QMenu* buildFilterMenu(QWidget* parent) const;
    // Opens the add-word dialog over the window; the returned dialog deletes itself when closed.
    QWidget* openAddWord();
    QLineEdit* searchField() const { return search_; }
    // The rows built so far: a long list comes in over a few turns of the event loop.
    QList<DictionaryRow*> rows() const;
    static constexpr int rowsPerTurn = 50;
    // Texts of the toolbar's clean-up area and of the list area's message, as shown.
    QString removeSelectedText() const;
    QString listMessage() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    class RowStack;
    void build();
    QWidget* buildToolbar();
    QWidget* buildTitleRow();
    void rebuildList();
    void buildSomeRows();
    void syncSelection();
    void syncToolbar();
    void relayoutFrom(QWidget* changed);
    void confirmRemove(const DictionaryWord& word);
    void confirmRemoveSelected();

    std::unique_ptr<DictionaryModel> ownModel_;
    Services services_;
    DictionaryScreenModel* screen_;
    QLineEdit* search_ = nullptr;
    QWidget* searchFrame_ = nullptr;
    ToolbarChromeButton* sort_ = nullptr;
    ToolbarChromeButton* filter_ = nullptr;
    ui::RefreshButton* refresh_ = nullptr;
    QWidget* removing_ = nullptr;
    ui::TextButton* removeSelected_ = nullptr;
    ToolbarChromeButton* leave_ = nullptr;
    ToolbarChromeButton* cleanUp_ = nullptr;
    ui::TextButton* add_ = nullptr;
    ui::TickBox* selectAll_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QHash<QString, DictionaryRow*> rows_;
    RowStack* stack_ = nullptr;      // the rows, while the list shows words
    QList<DictionaryWord> unbuilt_;  // the rows still to come, in order
    quint64 listGeneration_ = 0;
    QPointer<QWidget> message_;
    ui::TextButton* tryAgain_ = nullptr;
};

}  // namespace orvelle::dictionary
