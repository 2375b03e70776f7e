/*
 * Drives a small window program in a child process through a line protocol: one command line goes
 * to its standard input, one answer line comes back from its standard output. The constructor
 * starts the child and uses up its greeting, so the first answer read later belongs to the first
 * command. The public calls build a line, pass it to command() and decode the reply. A child that
 * is gone or stays silent shows up as false or nullopt.
 */
#include "input/testsupport/TextFieldsApp.h"
#include "testing/TestPaths.h"

#include <QProcessEnvironment>

namespace orvelle::testing {

TextFieldsApp::TextFieldsApp() : process_(std::make_unique<QProcess>()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.remove("ORVELLE_CHILD_TEST");
    process_->setProcessEnvironment(env);
    // Errors go to the test's own stderr, which leaves stdout to the answers alone.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QString::fromStdString(siblingProgram("orvelle_textfields_app")), {});
    // A failed start is not reported here; isRunning() then stays false and commands return
    // nullopt.
    if (!process_->waitForStarted(10000)) return;
    while (process_->state() == QProcess::Running && !process_->canReadLine()) process_->waitForReadyRead(10000);
    process_->readLine();  // "ready"
}

TextFieldsApp::~TextFieldsApp() { kill(); }

bool TextFieldsApp::isRunning() const { return process_->state() == QProcess::Running; }
qint64 TextFieldsApp::pid() const { return process_->processId(); }

std::optional<QByteArray> TextFieldsApp::command(const QByteArray& line) {
    if (!isRunning()) return std::nullopt;
    process_->write(line + '\n');
    process_->waitForBytesWritten(5000);
    // Up to 100 waits of 100 ms, so about ten seconds, ended early when the child exits.
    for (int i = 0; i < 100 && !process_->canReadLine() && isRunning(); ++i) process_->waitForReadyRead(100);
    if (!process_->canReadLine()) return std::nullopt;
    return process_->readLine().trimmed();
}

bool TextFieldsApp::focus(const QString& field) { return command("focus " + field.toUtf8()) == "ok"; }

bool TextFieldsApp::set(const QString& field, const QString& text) {
    // Base64 keeps spaces and line breaks in the text from splitting the command.
    return command("set " + field.toUtf8() + ' ' + text.toUtf8().toBase64()) == "ok";
}

bool TextFieldsApp::select(const QString& field, qsizetype lower, qsizetype upper) {
    return command("select " + field.toUtf8() + ' ' + QByteArray::number(lower) + ' ' + QByteArray::number(upper)) == "ok";
}

std::optional<QString> TextFieldsApp::text(const QString& field) {
    const auto answer = command("get " + field.toUtf8());
    // An empty field still answers with the prefix and gives an empty string, not nullopt.
    if (!answer || !answer->startsWith("text ")) return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(answer->mid(5)));
}

std::optional<QRect> TextFieldsApp::frame(const QString& field) {
    const auto answer = command("where " + field.toUtf8());
    if (!answer || !answer->startsWith("at ")) return std::nullopt;
    const QList<QByteArray> v = answer->mid(3).split(' ');
    if (v.size() != 4) return std::nullopt;
    return QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
}

bool TextFieldsApp::copyToClipboard(const QString& text) { return command("copy " + text.toUtf8().toBase64()) == "ok"; }

void TextFieldsApp::kill() {
    if (!isRunning()) return;
    process_->kill();
    process_->waitForFinished(5000);
}

}  // namespace orvelle::testing
