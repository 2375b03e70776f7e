#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace orvelle {

// The user's settings store: typed reads with the coercions of a desktop defaults store, so that a value
// written by an older build, or read back from a text-based file, still reads as the type asked for.
// A value of the wrong type reads as absent. The composition root opens the application's store
// (QSettingsUserDefaults) and passes it to whatever reads settings; tests pass an in-memory one.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserDefaults() override;

    bool contains(const QString& key) const { return raw(key).has_value(); }
    std::optional<QVariant> object(const QString& key) const { return raw(key); }

    std::optional<QString> string(const QString& key) const;
    // Absent reads as false; "YES"/"true"/"1" (any case) and non-zero numbers read as true.
    bool boolean(const QString& key) const { return optionalBoolean(key).value_or(false); }
    std::optional<bool> optionalBoolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    // A dictionary with string keys; its values keep their own types (a date stays a date).
    std::optional<QVariantMap> dictionary(const QString& key) const;

    void setString(const QString& key, const QString& value) { store(key, value); }
    void setBoolean(const QString& key, bool value) { store(key, value); }
    void setInteger(const QString& key, qint64 value) { store(key, value); }
    void setDouble(const QString& key, double value) { store(key, value); }
    void setDate(const QString& key, const QDateTime& value) { store(key, value.toUTC()); }
    void setData(const QString& key, const QByteArray& value) { store(key, value); }
    void setStringList(const QString& key, const QStringList& value) { store(key, value); }
    void setDictionary(const QString& key, const QVariantMap& value) { store(key, value); }
    void remove(const QString& key);

    virtual QStringList keys() const = 0;

signals:
    void changed(const QString& key);

protected:
    virtual std::optional<QVariant> raw(const QString& key) const = 0;
    virtual void writeRaw(const QString& key, const QVariant& value) = 0;
    virtual void removeRaw(const QString& key) = 0;

private:
    void store(const QString& key, const QVariant& value);
};

class InMemoryUserDefaults final : public UserDefaults {
    Q_OBJECT
public:
    using UserDefaults::UserDefaults;
    QStringList keys() const override { return values_.keys(); }
    // Stores a value exactly as given, for tests of the coercions.
    void setRaw(const QString& key, const QVariant& value) { writeRaw(key, value); }

protected:
    std::optional<QVariant> raw(const QString& key) const override;
    void writeRaw(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void removeRaw(const QString& key) override { values_.remove(key); }

private:
    QHash<QString, QVariant> values_;
};

class QSettingsUserDefaults final : public UserDefaults {
    Q_OBJECT
public:
    // Native format under organisation "Orvelle", or the given file (tests).
    explicit QSettingsUserDefaults(QObject* parent = nullptr);
    explicit QSettingsUserDefaults(const QString& iniPath, QObject* parent = nullptr);
    ~QSettingsUserDefaults() override;
    QStringList keys() const override;
    void sync();

protected:
    std::optional<QVariant> raw(const QString& key) const override;
    void writeRaw(const QString& key, const QVariant& value) override;
    void removeRaw(const QString& key) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle
