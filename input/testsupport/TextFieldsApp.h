#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace orvelle::testing {

// The test window of line edit, text edit and password field (testapp/TextFieldsApp.cpp), run as its own
// process on the test session's X server with accessibility on. Commands wait for the window's answer.
class TextFieldsApp {
public:
    TextFieldsApp();
    ~TextFieldsApp();

    bool isRunning() const;
    qint64 pid() const;
    bool focus(const QString& field);
    bool set(const QString& field, const QString& text);
    bool select(const QString& field, qsizetype lower, qsizetype upper);
    std::optional<QString> text(const QString& field);
    // Where the field is on the screen (root-window pixels).
    std::optional<QRect> frame(const QString& field);
    bool copyToClipboard(const QString& text);
    void kill();

private:
    std::optional<QByteArray> command(const QByteArray& line);
    std::unique_ptr<QProcess> process_;
};

}  // namespace orvelle::testing
