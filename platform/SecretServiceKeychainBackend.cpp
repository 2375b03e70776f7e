// glib's headers use the word "signals", which Qt defines as a macro: include them first.
#include <libsecret/secret.h>

#include "platform/SecretServiceKeychainBackend.h"

#include <mutex>

namespace orvelle::platform {

using namespace keychain_status;

namespace {

const SecretSchema* schema() {
    // DONT_MATCH_NAME leaves the schema name out of searches, so the attributes alone decide what
    // matches. The nullptr entry ends the attribute list.
    static const SecretSchema s = {
        "org.orvelle.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// One add at a time in this process, so that the existence check and the store cannot interleave.
std::mutex addMutex;

// The attribute table given to searches and stores. It is made without destroy functions and holds
// bare pointers into the byte arrays beside it, so it must not outlive this object or see those
// arrays change. Copying is disabled because a copy would share the table and unref it a second
// time.
struct Attributes {
    QByteArray service, account, accessible, group;
    GHashTable* table;
    Attributes(const QString& s, const QString& a, const std::optional<QString>& g)
        : service(s.toUtf8()), account(a.toUtf8()), accessible("afterFirstUnlockThisDeviceOnly"),
          group(g.value_or(QString()).toUtf8()), table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), service.data());
        g_hash_table_insert(table, const_cast<char*>("account"), account.data());
        g_hash_table_insert(table, const_cast<char*>("accessible"), accessible.data());
        // A missing group is entered as an empty value rather than left out: a search without this
        // attribute would also match items of named groups.
        g_hash_table_insert(table, const_cast<char*>("access-group"), group.data());
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Only the lock error is told apart. Any other error, and a failure that set none, becomes
// notAvailable, so no failure reads as itemNotFound.
OSStatus statusFor(GError* error) {
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return interactionNotAllowed;
    return notAvailable;
}

// The status of a call that answered ok, or failed with error (which is freed).
OSStatus outcome(gboolean ok, GError* error) {
    OSStatus s = ok ? success : statusFor(error);
    if (error) g_error_free(error);
    return s;
}

// The service connection and the matching items of one call.
class Session {
public:
    // A constructor cannot return a status, so a failed connection is kept in status_. Callers
    // check status() before search(), which uses service_ without testing it.
    Session() {
        GError* error = nullptr;
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!service_) {
            status_ = notAvailable;
            if (error) g_error_free(error);
        }
    }
    // Drops the reference on each found item along with the list, so pointers from first() and
    // items() are valid only while the Session lives.
    ~Session() {
        if (items_) g_list_free_full(items_, g_object_unref);
        if (service_) g_object_unref(service_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    OSStatus status() const { return status_; }
    SecretService* service() const { return service_; }

    // Finds the items of the account; answers success, or the failure status.
    OSStatus search(const Attributes& attrs) {
        GError* error = nullptr;
        // SEARCH_ALL asks for every match instead of one. Neither unlocking nor loading secrets is
        // requested, so locked items are listed as they are and copy() has to load the secret
        // itself. The result overwrites items_, so a Session serves one search.
        items_ = secret_service_search_sync(service_, schema(), attrs.table, SECRET_SEARCH_ALL, nullptr, &error);
        if (error) {
            OSStatus s = statusFor(error);
            g_error_free(error);
            return s;
        }
        // No match is a null list without an error and also answers success, so callers must look
        // at first() to learn whether the item exists.
        return success;
    }
    GList* items() const { return items_; }
    SecretItem* first() const { return items_ ? SECRET_ITEM(items_->data) : nullptr; }

    // Whether the default collection can take and give secrets without a prompt.
    OSStatus defaultCollectionStatus(bool mustExist) {
        GError* error = nullptr;
        SecretCollection* c = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &error);
        if (error) {
            OSStatus s = statusFor(error);
            g_error_free(error);
            return s;
        }
        // With no default collection, add() (mustExist true) is told interactionNotAllowed, since
        // there is nowhere to store without creating one. For copy() (false) nothing can be hidden
        // in a collection that does not exist, so the item is simply absent.
        if (!c) return mustExist ? interactionNotAllowed : success;
        const bool locked = secret_collection_get_locked(c);
        g_object_unref(c);
        return locked ? interactionNotAllowed : success;
    }

private:
    SecretService* service_ = nullptr;
    GList* items_ = nullptr;
    OSStatus status_ = success;
};

// The bytes are copied with an explicit length, so zero bytes inside a secret survive. The caller
// owns the returned value and unrefs it after the call that uses it.
SecretValue* valueOf(const QByteArray& data) {
    return secret_value_new(data.constData(), data.size(), "application/octet-stream");
}

}  // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(QString service, std::optional<QString> accessGroup)
    : service_(std::move(service)), accessGroup_(std::move(accessGroup)) {}

OSStatus SecretServiceKeychainBackend::add(const QString& account, const QByteArray& data) {
    std::lock_guard lock(addMutex);
    Session session;
    if (session.status() != success) return session.status();
    Attributes attrs(service_, account, accessGroup_);
    if (OSStatus s = session.search(attrs); s != success) return s;
    // The check is needed because secret_service_store_sync() would overwrite an item with the
    // same attributes instead of refusing. A locked match counts as a duplicate too.
    if (session.first()) return duplicateItem;
    // Asked before the store, so that a locked collection is answered with a status and not with
    // an unlock prompt.
    if (OSStatus s = session.defaultCollectionStatus(true); s != success) return s;
    GError* error = nullptr;
    SecretValue* value = valueOf(data);
    const QByteArray label = (QStringLiteral("Orvelle: ") + account).toUtf8();
    gboolean ok = secret_service_store_sync(session.service(), schema(), attrs.table, SECRET_COLLECTION_DEFAULT,
                                            label.constData(), value, nullptr, &error);
    secret_value_unref(value);
    return outcome(ok, error);
}

// Writes into the first item found, so its label and attributes stay as they were and a missing
// item is not created.
OSStatus SecretServiceKeychainBackend::update(const QString& account, const QByteArray& data) {
    Session session;
    if (session.status() != success) return session.status();
    Attributes attrs(service_, account, accessGroup_);
    if (OSStatus s = session.search(attrs); s != success) return s;
    SecretItem* item = session.first();
    if (!item) return itemNotFound;
    // Checked before the write, so a locked item gets its own status and no value is built for it.
    if (secret_item_get_locked(item)) return interactionNotAllowed;
    GError* error = nullptr;
    SecretValue* value = valueOf(data);
    gboolean ok = secret_item_set_secret_sync(item, value, nullptr, &error);
    secret_value_unref(value);
    return outcome(ok, error);
}

KeychainCopy SecretServiceKeychainBackend::copy(const QString& account) {
    Session session;
    if (session.status() != success) return {session.status(), std::nullopt};
    Attributes attrs(service_, account, accessGroup_);
    if (OSStatus s = session.search(attrs); s != success) return {s, std::nullopt};
    SecretItem* item = session.first();
    if (!item) {
        // An absent item in a locked collection may only be hidden: report the lock, not an absence.
        if (OSStatus s = session.defaultCollectionStatus(false); s != success) return {s, std::nullopt};
        return {itemNotFound, std::nullopt};
    }
    if (secret_item_get_locked(item)) return {interactionNotAllowed, std::nullopt};
    GError* error = nullptr;
    // The search brought back items without their secrets, so the secret is fetched here before
    // secret_item_get_secret() can return it.
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        OSStatus s = statusFor(error);
        if (error) g_error_free(error);
        return {s, std::nullopt};
    }
    SecretValue* value = secret_item_get_secret(item);
    // Success without data means the item exists but holds no secret value. An empty secret
    // differs: it comes back as an empty byte array.
    if (!value) return {success, std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to value, so they are copied out before the unref.
    QByteArray out(bytes, qsizetype(length));
    secret_value_unref(value);
    return {success, out};
}

OSStatus SecretServiceKeychainBackend::remove(const QString& account) {
    Session session;
    if (session.status() != success) return session.status();
    Attributes attrs(service_, account, accessGroup_);
    if (OSStatus s = session.search(attrs); s != success) return s;
    if (!session.first()) return itemNotFound;
    // Deletes every match, not just the first, so that a later copy() does not find a remaining
    // one. The first failure ends the loop with its status; items deleted before it stay deleted,
    // and a repeated call goes on with the rest.
    for (GList* l = session.items(); l; l = l->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error)) {
            OSStatus s = statusFor(error);
            if (error) g_error_free(error);
            return s;
        }
    }
    return success;
}

}  // namespace orvelle::platform
