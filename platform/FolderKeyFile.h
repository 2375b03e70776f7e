#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orvelle::platform::cloud {

// The cost of turning a passphrase into a key with scrypt: n = 2^log2N, block size r, parallelism p.
struct ScryptCost {
    int log2N = 17;
    int r = 8;
    int p = 1;
    quint64 memory() const { return (quint64(128) * quint64(r)) << log2N; }
    quint64 work() const { return (quint64(r) * quint64(p)) << log2N; }
    bool operator==(const ScryptCost&) const = default;
};

// What this program writes for a new folder key, and what it accepts from a folder: a key file of
// another computer may ask for too little work (easy to guess through) or for gigabytes (a hostile
// folder); both are refused before anything is derived.
struct PassphrasePolicy {
    ScryptCost forNewKeys;                        // 128 MiB, a fraction of a second
    quint64 leastWork = quint64(8) << 16;         // n * r * p
    quint64 mostWork = quint64(8 * 4) << 18;      // a few seconds at most
    quint64 mostMemory = quint64(256) << 20;      // 128 * r * n
    bool accepts(const ScryptCost& cost) const;
};

struct FolderKeyError {
    enum class Kind {
        wrongPassphrase,  // the passphrase does not open the key (or the file's sealed part was changed)
        damaged,          // not a key file of ours
        unsafeCost,       // its derivation settings are out of the accepted range
        alreadyThere,     // a key file appeared while a new one was being made
        file,             // the folder could not be read or written
        notAFile,         // a pipe, device or socket (or a link to one) stands where the key file goes
        library,          // the cipher library failed
    };
    Kind kind;
    QString description;
    bool operator==(const FolderKeyError&) const = default;
};

// The sync folder's own key, kept in the folder sealed (AES-256-GCM) under a key derived from the
// user's passphrase, with the salt and the derivation settings beside it, so that every computer the
// user gives the passphrase reads the folder's journal. The passphrase is not kept anywhere; a check
// sealed under the folder key tells a computer whether the key it holds is this folder's.
class FolderKeyFile {
public:
    static QString fileName() { return QStringLiteral("folder-key.json"); }
    static QString pathIn(const QString& folder);

    // Seals `key` under `passphrase` (slow: runs the derivation).
    static std::expected<FolderKeyFile, FolderKeyError> seal(const QByteArray& key, const QString& passphrase,
                                                             const ScryptCost& cost);
    static std::expected<FolderKeyFile, FolderKeyError> parse(const QByteArray& bytes, const PassphrasePolicy& policy);
    // The folder's key file; none when the folder holds none.
    static std::expected<std::optional<FolderKeyFile>, FolderKeyError> read(const QString& folder,
                                                                            const PassphrasePolicy& policy);

    // The folder key (slow: runs the derivation).
    std::expected<QByteArray, FolderKeyError> open(const QString& passphrase) const;
    // Whether `key` is the key this file holds (fast).
    bool holds(const QByteArray& key) const;
    QByteArray toBytes() const;
    // Writes the file into `folder`, never over a key file that is there already (alreadyThere).
    std::expected<void, FolderKeyError> writeNew(const QString& folder) const;
    // link(2) as writeNew calls it: 0, or -1 with errno set.
    using LinkCall = std::function<int(const char* from, const char* to)>;
    // The same through `link`: a test refuses it as a folder on FAT or a FUSE mount does.
    std::expected<void, FolderKeyError> writeNew(const QString& folder, const LinkCall& link) const;

    const ScryptCost& cost() const { return cost_; }

private:
    ScryptCost cost_;
    QByteArray salt_;
    QByteArray sealedKey_;
    QByteArray check_;
};

}  // namespace orvelle::platform::cloud
