#pragma once

#include "screens/HomeCardRules.h"
#include "screens/HomeScreenModel.h"
#include "ui/InteractiveStyle.h"
#include "ui/Theme.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVariantAnimation;

namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class SymbolButton; }
namespace orvelle::screens {
}  // namespace orvelle::screens

namespace orvelle::screens {

// The pieces the connectors card and the connectors sheet share: logo, status icon, close glyph.
struct ConnectorLook {
    static constexpr QColor ink = ui::Theme::inkStrong;
    static constexpr QColor statusGrey = ui::Theme::inkStatus;
    static QString logoName(const QString& slug);
    static void paintLogo(QPainter& painter, const QRectF& frame, const QString& slug);
    enum class Icon { syncBadge, failed, connected, plus };
    static Icon icon(const std::optional<services::Connection::SyncStatus>& status, bool connected);
    // `breath` runs from 0 (at rest: halo scaled 0.92, opaque) to 1 (scaled 1.08, at 0.55) and back.
    static void paintStatusIcon(QPainter& painter, const QRectF& frame, Icon icon, bool highlighted, qreal breath = 0);
    // The round close button of the sheet and the dialog: "xmark" on a grey disc.
    static ui::SymbolButton* closeButton(QWidget* parent);
};

// The breathing green dot of a connector whose context is being read: a 22 × 22 graphic that swings in
// 2 s while on screen, read out as "Being read". It takes no clicks: the control it sits on does.
class ConnectorSyncBadge : public QWidget {
    Q_OBJECT
public:
    explicit ConnectorSyncBadge(QWidget* parent = nullptr);
    ~ConnectorSyncBadge() override;
    // The 22-point dot and halo, with room for the halo at its widest (1.08 times).
    QSize sizeHint() const override { return {26, 26}; }
    bool isBreathing() const;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::unique_ptr<QVariantAnimation> breath_;
};

// One connector row of the home card (`card`) or the sheet: logo, name, status line and the control.
class ConnectorRowView : public QWidget {
    Q_OBJECT
public:
    enum class Style { card, sheet };
    ConnectorRowView(Style style, HomeScreenModel& home, const services::Connector& connector, QWidget* parent = nullptr);
    const services::Connector& connector() const { return connector_; }
    void refresh();
    bool offersDisconnect() const;
    bool showsStatus() const;
    // The status control when it shows, else Disconnect.
    QWidget* control() const;
    QWidget* statusButton() const;
    // The second line: what is being read, or how its reading stands.
    QString statusLine() const;
    ui::TextButton* disconnectButton() const { return disconnect_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class StatusButton;
    HomeCardRules::SheetControls controls() const;
    ui::InteractiveStyle disconnectStyle(bool focused) const;
    Style style_;
    HomeScreenModel& home_;
    services::Connector connector_;
    ui::TextButton* disconnect_;
    StatusButton* status_;
};

// The confirmation before a connector is disconnected.
class DisconnectDialog : public QDialog {
    Q_OBJECT
public:
    DisconnectDialog(const services::Connector& connector, std::function<void()> onCancel, std::function<void()> onDisconnect,
                        QWidget* parent = nullptr);
    static QString title(const services::Connector& c) { return QStringLiteral("Disconnect ") + c.displayName() + QStringLiteral("?"); }
    // Asks about `home`'s pending disconnect as a sheet over `page`, unless `asking` holds the one that does
    // already; its answer goes to `home`.
    static void present(HomeScreenModel& home, QWidget* page, QPointer<DisconnectDialog>& asking);
    ui::TextButton* cancelButton() const { return cancel_; }
    ui::TextButton* disconnectButton() const { return disconnect_; }
    ui::SymbolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ui::TextButton* cancel_;
    ui::TextButton* disconnect_;
    ui::SymbolButton* close_;
};

// Every connector the service offers, with connect and disconnect; reloads the connections when shown.
class ConnectorsSheet : public QDialog {
    Q_OBJECT
public:
    ConnectorsSheet(HomeScreenModel& home, std::function<void()> onClose, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Connectors"); }
    QList<ConnectorRowView*> rows() const;
    DisconnectDialog* openDialog() const { return dialog_; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    int heightWithWholeList(int laidOut) const;
    void rebuild();
    void presentDialog();
    HomeScreenModel& home_;
    QScrollArea* scroll_;
    QWidget* list_;
    QPointer<DisconnectDialog> dialog_;
};

}  // namespace orvelle::screens
