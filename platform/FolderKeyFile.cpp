/*
 * Keeps a folder's key in a small JSON file that a passphrase opens. scrypt turns the passphrase
 * and a random salt into a wrapping key, which seals the folder key; the folder key in turn seals
 * a fixed text, so a key can be checked without the passphrase. seal() builds such a file and
 * writeNew() stores it without replacing one already there; read() loads and parses it, and open()
 * gets the key back. The derivation cost comes from the file, so parse() holds it against the
 * policy before open() can spend time or memory on it.
 */
#include "platform/FolderKeyFile.h"

#include "core/ObjectReader.h"
#include "platform/Crypto.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvelle::platform::cloud {

namespace {

// Length of both the folder key and the wrapping key derived for it.
constexpr int kKeySize = 32;
// What seal() makes and the least parse() takes; a longer salt is accepted.
constexpr int kSaltSize = 16;
// A file with another number is refused, so a change in the file's layout or meaning needs a new
// one.
constexpr qint64 kFormat = 1;
constexpr qint64 kMostFileSize = 64 * 1024;
// What the check box holds: any fixed text does; a wrong key does not open it.
constexpr QByteArrayView kCheckText = "orvelle sync folder key";

FolderKeyError error(FolderKeyError::Kind kind, const QString& description) { return {kind, description}; }

// The same passphrase typed on two desktops may reach us in two Unicode forms.
QByteArray passphraseBytes(const QString& passphrase) { return passphrase.normalized(QString::NormalizationForm_C).toUtf8(); }

// The same passphrase, salt and cost give the same key, which is why salt and cost are stored in
// the file. scrypt takes N itself, so a log2N of 15 becomes 32768; the shift is defined for 0 to
// 63.
std::expected<QByteArray, FolderKeyError> derive(const QString& passphrase, const QByteArray& salt, const ScryptCost& cost) {
    auto derived = crypto::scrypt(passphraseBytes(passphrase), salt, quint64(1) << cost.log2N, quint32(cost.r),
                                  quint32(cost.p), kKeySize);
    if (!derived) return std::unexpected(error(FolderKeyError::Kind::library, derived.error().description));
    return *derived;
}

}  // namespace

// The fixed ranges come first, so work() and memory() are asked about small, positive numbers
// only. The policy then refuses a cost that is too cheap as well as one that is too dear.
bool PassphrasePolicy::accepts(const ScryptCost& cost) const {
    if (cost.log2N < 1 || cost.log2N > 40 || cost.r < 1 || cost.r > 64 || cost.p < 1 || cost.p > 64) return false;
    return cost.work() >= leastWork && cost.work() <= mostWork && cost.memory() <= mostMemory;
}

QString FolderKeyFile::pathIn(const QString& folder) { return QDir(folder).filePath(fileName()); }

// A fresh salt makes two files differ even for the same key and passphrase. The cost is not
// checked here: one outside the reader's policy gives a file that read() refuses.
std::expected<FolderKeyFile, FolderKeyError> FolderKeyFile::seal(const QByteArray& key, const QString& passphrase,
                                                                 const ScryptCost& cost) {
    // parse() expects a sealed key of exactly this length, so another would make a file nobody can
    // read back. Tested before the slow derivation.
    if (key.size() != kKeySize) return std::unexpected(error(FolderKeyError::Kind::library, QStringLiteral("the folder key is not 32 bytes")));
    FolderKeyFile file;
    file.cost_ = cost;
    file.salt_ = crypto::randomBytes(kSaltSize);
    auto wrapping = derive(passphrase, file.salt_, cost);
    if (!wrapping) return std::unexpected(wrapping.error());
    auto sealed = crypto::aesGcmSeal(*wrapping, key);
    // Sealed under the folder key, not the wrapping key, so that holds() can do without the
    // passphrase.
    auto check = crypto::aesGcmSeal(key, kCheckText);
    if (!sealed || !check) return std::unexpected(error(FolderKeyError::Kind::library, QStringLiteral("the folder key could not be sealed")));
    file.sealedKey_ = *sealed;
    file.check_ = *check;
    return file;
}

std::expected<FolderKeyFile, FolderKeyError> FolderKeyFile::parse(const QByteArray& bytes, const PassphrasePolicy& policy) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(error(FolderKeyError::Kind::damaged, QStringLiteral("the key file is not JSON")));
    json::ObjectReader o(doc.object());
    const qint64 format = o.integer(QStringLiteral("format"));
    const QString kdf = o.string(QStringLiteral("kdf"));
    const qint64 log2N = o.integer(QStringLiteral("log2N")), r = o.integer(QStringLiteral("r")), p = o.integer(QStringLiteral("p"));
    // By default Qt skips characters that are not base64; the strict option makes them an error.
    // That error becomes an empty array, which the size test below refuses.
    const auto decode = [&](const QString& key) {
        auto decoded = QByteArray::fromBase64Encoding(o.string(key).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    };
    FolderKeyFile file;
    file.salt_ = decode(QStringLiteral("salt"));
    file.sealedKey_ = decode(QStringLiteral("key"));
    file.check_ = decode(QStringLiteral("check"));
    // Must come before the values are used: what was read from a missing or mistyped member means
    // nothing.
    if (!o.ok()) return std::unexpected(error(FolderKeyError::Kind::damaged, o.error()));
    if (format != kFormat || kdf != u"scrypt")
        return std::unexpected(error(FolderKeyError::Kind::damaged, QStringLiteral("the key file is of another kind")));
    // A sealed box is its content plus nonce and tag, so both lengths are known exactly. The check
    // text's length counts too: changing it to one of another length would refuse the files
    // already written.
    if (file.salt_.size() < kSaltSize || file.sealedKey_.size() != kKeySize + crypto::kGcmNonceSize + crypto::kGcmTagSize ||
        file.check_.size() != kCheckText.size() + crypto::kGcmNonceSize + crypto::kGcmTagSize)
        return std::unexpected(error(FolderKeyError::Kind::damaged, QStringLiteral("the key file's sealed parts are cut")));
    // Tested while still 64 bits wide: cut down to int, a log2N of 4294967311 would become 15 and
    // pass the policy.
    if (log2N < 0 || log2N > 64 || r < 0 || r > 1024 || p < 0 || p > 1024)
        return std::unexpected(error(FolderKeyError::Kind::unsafeCost, QStringLiteral("the key file's derivation settings are out of range")));
    file.cost_ = {int(log2N), int(r), int(p)};
    if (!policy.accepts(file.cost_))
        return std::unexpected(error(FolderKeyError::Kind::unsafeCost, QStringLiteral("the key file's derivation settings are out of range")));
    return file;
}

// An empty optional means the folder has no key file, which callers can thus tell from one that is
// there but cannot be used.
std::expected<std::optional<FolderKeyFile>, FolderKeyError> FolderKeyFile::read(const QString& folder,
                                                                                const PassphrasePolicy& policy) {
    // Ours is a few hundred bytes: a folder cannot make us read a huge file into memory, nor wait on a
    // pipe or a device put in its place.
    auto bytes = readRegularFile(pathIn(folder), kMostFileSize);
    if (!bytes) {
        switch (bytes.error().kind) {
        case FileError::Kind::notFound: return std::nullopt;
        // A file over the limit cannot be one of ours, so it counts as damaged and not as a read
        // error.
        case FileError::Kind::tooLarge: return std::unexpected(error(FolderKeyError::Kind::damaged, bytes.error().description));
        case FileError::Kind::notRegular: return std::unexpected(error(FolderKeyError::Kind::notAFile, bytes.error().description));
        case FileError::Kind::other: break;
        }
        return std::unexpected(error(FolderKeyError::Kind::file, bytes.error().description));
    }
    auto file = parse(*bytes, policy);
    if (!file) return std::unexpected(file.error());
    return std::optional<FolderKeyFile>(std::move(*file));
}

// Derives the wrapping key again, so it takes as long as the stored cost demands. A sealed key
// damaged without changing its length fails to open just as under a wrong passphrase, and gets the
// same answer.
std::expected<QByteArray, FolderKeyError> FolderKeyFile::open(const QString& passphrase) const {
    auto wrapping = derive(passphrase, salt_, cost_);
    if (!wrapping) return std::unexpected(wrapping.error());
    auto key = crypto::aesGcmOpen(*wrapping, sealedKey_);
    // The opened key must also fit the check box, which catches a file whose two boxes belong to
    // different keys.
    if (!key || !holds(*key))
        return std::unexpected(error(FolderKeyError::Kind::wrongPassphrase, QStringLiteral("the passphrase does not open the folder key")));
    return *key;
}

// Needs no derivation, so it is quick enough to test a key already at hand.
bool FolderKeyFile::holds(const QByteArray& key) const {
    auto check = crypto::aesGcmOpen(key, check_);
    return check && *check == kCheckText;
}

// Uses the member names parse() looks for; the two must change together. The folder key appears
// only in sealed form.
QByteArray FolderKeyFile::toBytes() const {
    const QJsonObject o{{QStringLiteral("format"), kFormat},
                        {QStringLiteral("kdf"), QStringLiteral("scrypt")},
                        {QStringLiteral("log2N"), cost_.log2N},
                        {QStringLiteral("r"), cost_.r},
                        {QStringLiteral("p"), cost_.p},
                        {QStringLiteral("salt"), QString::fromLatin1(salt_.toBase64())},
                        {QStringLiteral("key"), QString::fromLatin1(sealedKey_.toBase64())},
                        {QStringLiteral("check"), QString::fromLatin1(check_.toBase64())}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::expected<void, FolderKeyError> FolderKeyFile::writeNew(const QString& folder) const {
    return writeNew(folder, [](const char* from, const char* to) { return ::link(from, to); });
}

namespace {

// The file systems sync folders often live on (FAT, exFAT, many network and FUSE mounts) refuse links.
bool linksRefused(int code) {
    // EEXIST is not listed: it means a key file is already there, which writeNew() must report and
    // not try to get round.
    return code == EPERM || code == ENOSYS || code == EOPNOTSUPP || code == EXDEV || code == EMLINK;
}

// Losing to another writer gets a kind of its own, so the caller can go on to read that file.
FolderKeyError writeError(int code) {
    return error(code == EEXIST ? FolderKeyError::Kind::alreadyThere : FolderKeyError::Kind::file,
                 QString::fromLocal8Bit(std::strerror(code)));
}

}  // namespace

// `link` must behave like ::link: 0 on success, otherwise errno set, since errno decides between
// giving up and the exclusive create.
std::expected<void, FolderKeyError> FolderKeyFile::writeNew(const QString& folder, const LinkCall& link) const {
    // Written whole beside its place, then linked there: a link never replaces a file, so a key file
    // another computer wrote meanwhile is kept, and a reader never sees half a file.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".folder-key-XXXXXX")));
    const QByteArray bytes = toBytes();
    // The data is forced to disk before the link, so after a crash the final name does not lead to
    // an empty or partial file. A short write counts as a failure.
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return std::unexpected(error(FolderKeyError::Kind::file, temporary.errorString()));
    // The key file is now a second name for the same data; the temporary's destructor removes just
    // the first.
    if (link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(pathIn(folder)).constData()) == 0) return {};
    const int code = errno;
    if (!linksRefused(code)) return std::unexpected(writeError(code));
    // Where links are refused, an exclusive create keeps the first key file; one it made but could not
    // finish is taken away again, so it never stands in the way as a damaged key file.
    if (auto created = createNewFile(pathIn(folder), bytes); !created) return std::unexpected(writeError(created.error().code));
    return {};
}

}  // namespace orvelle::platform::cloud
