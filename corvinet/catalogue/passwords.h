#pragma once
// The two access passwords. The settings hold only a salted PBKDF2 hash of
// each; a typed text is compared by its hash. The shipped defaults are the
// hashes of the default passwords.
#include <QByteArray>
#include <QString>

class QSettings;

enum class TPasswordKind { Admin, Second };

namespace Passwords {
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" of a password.
QString MakeRecord(const QString &password, const QByteArray &salt, int iterations = 20000);
// Whether a typed text matches a stored record (false for a malformed record).
bool Matches(const QString &record, const QString &typed);
// The record in the settings, or the shipped default.
QString StoredRecord(QSettings &settings, TPasswordKind kind);
// Stores the record of a new password, with a fresh random salt.
void Store(QSettings &settings, TPasswordKind kind, const QString &password);
QString SettingsKey(TPasswordKind kind);
} // namespace Passwords
