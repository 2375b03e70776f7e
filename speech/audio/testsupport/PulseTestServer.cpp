#include "speech/audio/testsupport/PulseTestServer.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvelle::testing {

PulseTestServer::PulseTestServer()
    : context_(std::make_unique<speech::PulseContext>(QStringLiteral("Orvelle tests"))), reads_(*context_) {}

PulseTestServer::~PulseTestServer() {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) context_->unloadModule(it->first);
    // Ends the notifications before the reads they may be using go away.
    context_.reset();
}

QString PulseTestServer::uniqueName(const QString& stem) {
    return QStringLiteral("orvelle_test_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(++counter_).arg(stem);
}

std::optional<speech::AudioInputDevice> PulseTestServer::add(const QString& module, const QString& name, const QString& arguments) {
    auto index = context_->loadModule(module, arguments);
    if (!index) return std::nullopt;
    modules_.emplace_back(*index, name);
    return find(name);
}

std::optional<speech::AudioInputDevice> PulseTestServer::addSine(const QString& stem, int rate, const QString& properties, int frequency) {
    const QString name = uniqueName(stem);
    QString args = QStringLiteral("source_name=%1 rate=%2 frequency=%3").arg(name).arg(rate).arg(frequency);
    if (!properties.isEmpty()) args += QStringLiteral(" source_properties='%1'").arg(properties);
    return add(QStringLiteral("module-sine-source"), name, args);
}

std::optional<speech::AudioInputDevice> PulseTestServer::addNull(const QString& stem, int rate, int channels) {
    const QString name = uniqueName(stem);
    return add(QStringLiteral("module-null-source"), name,
               QStringLiteral("source_name=%1 rate=%2 channels=%3").arg(name).arg(rate).arg(channels));
}

std::optional<speech::AudioInputDevice> PulseTestServer::addPipe(const QString& stem, const QString& fifoPath, int rate,
                                                         const QString& properties) {
    const QString name = uniqueName(stem);
    QString args = QStringLiteral("source_name=%1 file=%2 format=s16le rate=%3 channels=1").arg(name, fifoPath).arg(rate);
    if (!properties.isEmpty()) args += QStringLiteral(" source_properties='%1'").arg(properties);
    return add(QStringLiteral("module-pipe-source"), name, args);
}

std::optional<QString> PulseTestServer::addSink(const QString& stem) {
    const QString name = uniqueName(stem);
    auto index = context_->loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1").arg(name));
    if (!index) return std::nullopt;
    modules_.emplace_back(*index, name);
    return name;
}

bool PulseTestServer::remove(const speech::AudioInputDevice& device) {
    auto it = std::find_if(modules_.begin(), modules_.end(), [&](const auto& m) { return m.second == device.uid; });
    if (it == modules_.end()) return false;
    const bool ok = context_->unloadModule(it->first);
    modules_.erase(it);
    if (!ok) return false;
    // The server unloads a module a moment after it answers: wait until the source is really gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (context_->source(device.uid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<speech::AudioInputDevice> PulseTestServer::find(const QString& uid) const {
    if (auto source = context_->source(uid)) return speech::AudioInputDevice::fromSource(*source);
    return std::nullopt;
}

QByteArray synthesiseSpeech(const QString& text) {
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) return {};
    const QByteArray wav = espeak.readAllStandardOutput();
    // The synthesiser writes a plain 44-byte header before its 22050 Hz mono samples.
    return wav.size() > 44 ? wav.mid(44) : QByteArray();
}

}  // namespace orvelle::testing
