// A window with a line edit, a text edit and a password field, for the tests of typing and reading other
// applications' fields. It takes one command per line on standard input and answers on standard output:
//   focus <field>            gives the field the keyboard focus (and the window the input focus)
//   set <field> <base64>     sets the field's text
//   select <field> <a> <b>   selects UTF-16 offsets a..b (a caret when equal)
//   get <field>              answers "text <base64>"
//   where <field>            answers "at <x> <y> <width> <height>": the field on the screen
//   copy <base64>            puts the text on the clipboard (as this window's own)
//   quit
// Every command is answered with a line ("ok ..." or "text ...") once it is done.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
void answer(const QByteArray& line) {
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    app.setApplicationName("orvelle-textfields");

    QWidget window;
    window.setWindowTitle("Text fields");
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    line->setAccessibleName("line");
    auto* text = new QTextEdit;
    text->setAccessibleName("text");
    text->setAcceptRichText(false);
    auto* password = new QLineEdit;
    password->setAccessibleName("password");
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
    layout->addWidget(text);
    layout->addWidget(password);
    window.resize(640, 400);
    window.show();

    auto field = [&](const QByteArray& name) -> QWidget* {
        if (name == "line") return line;
        if (name == "text") return text;
        if (name == "password") return password;
        return nullptr;
    };

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string raw;
        if (!std::getline(std::cin, raw)) {
            app.quit();
            return;
        }
        const QList<QByteArray> parts = QByteArray::fromStdString(raw).split(' ');
        const QByteArray cmd = parts.value(0);
        QWidget* w = field(parts.value(1));
        if (cmd == "quit") {
            answer("ok");
            app.quit();
        } else if (cmd == "focus" && w) {
            window.activateWindow();
            w->setFocus(Qt::OtherFocusReason);
            answer("ok");
        } else if (cmd == "set" && w) {
            const QString value = QString::fromUtf8(QByteArray::fromBase64(parts.value(2)));
            if (auto* l = qobject_cast<QLineEdit*>(w)) l->setText(value);
            else text->setPlainText(value);
            answer("ok");
        } else if (cmd == "select" && w) {
            const int a = parts.value(2).toInt(), b = parts.value(3).toInt();
            if (auto* l = qobject_cast<QLineEdit*>(w)) {
                l->setCursorPosition(a);
                if (b != a) l->setSelection(a, b - a);
            } else {
                QTextCursor c = text->textCursor();
                c.setPosition(a);
                c.setPosition(b, QTextCursor::KeepAnchor);
                text->setTextCursor(c);
            }
            answer("ok");
        } else if (cmd == "get" && w) {
            const QString value = qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w)->text() : text->toPlainText();
            answer("text " + value.toUtf8().toBase64());
        } else if (cmd == "where" && w) {
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            answer("at " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
                   QByteArray::number(w->width()) + ' ' + QByteArray::number(w->height()));
        } else if (cmd == "copy") {
            auto* data = new QMimeData;
            data->setText(QString::fromUtf8(QByteArray::fromBase64(parts.value(1))));
            data->setData("application/x-orvelle-test", "kept");
            QApplication::clipboard()->setMimeData(data);
            answer("ok");
        } else {
            answer("error");
        }
    });
    answer("ready");
    return app.exec();
}
