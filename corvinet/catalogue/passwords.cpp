/*
 * Keeps the two kinds of password as PBKDF2-SHA256 records of the form
 * "pbkdf2-sha256$iterations$salt-hex$key-hex" in QSettings, one key per kind. Store derives a
 * record from a fresh 16-byte random salt and writes it at once. StoredRecord returns the stored
 * record, or the built-in default record for that kind when none is stored. Matches re-derives a
 * key from the typed text using the record's salt and iteration count, and compares it with the
 * stored 32-byte key.
 */
#include "catalogue/passwords.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

namespace {
// Records of the shipped default passwords.
const char kDefaultAdmin[] = "pbkdf2-sha256$20000$5f1c9a2e7b3d4e60a8c1f2d3e4b5a697$"
                             "a1125666ca2153ee5f57c4962a89ab61fdd61cc20268366565d6f45155f0b077";
const char kDefaultSecond[] = "pbkdf2-sha256$20000$c3a19e47d25b6f80e1d2c3b4a5968778$"
                              "92fda70416254d024e4b0e9c43e168f2cf479c4971d78c7a0b119b7ffdae5c2a";

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    // The password is taken as UTF-8, and the key is always 32 bytes.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte is XORed and ORed into diff, so the loop does not stop at the first difference;
    // only a size mismatch returns early.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

namespace Passwords {

QString SettingsKey(TPasswordKind kind)
{
    return kind == TPasswordKind::Admin ? QStringLiteral("Access/AdminPasswordHash")
                                       : QStringLiteral("Access/SecondPasswordHash");
}

QString MakeRecord(const QString &password, const QByteArray &salt, int iterations)
{
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(Derive(password, salt, iterations).toHex()));
}

bool Matches(const QString &record, const QString &typed)
{
    const QStringList parts = record.split(QLatin1Char('$'));
    // A malformed record does not match and never throws.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The bounds keep a record from demanding a zero or unbounded derivation count.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    // A salt that decodes to nothing, or a key that is not 32 bytes, rejects the record before any
    // derivation.
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    return SameBytes(Derive(typed, salt, iterations), expected);
}

QString StoredRecord(QSettings &settings, TPasswordKind kind)
{
    const QString fallback = QString::fromLatin1(kind == TPasswordKind::Admin ? kDefaultAdmin : kDefaultSecond);
    return settings.value(SettingsKey(kind), fallback).toString();
}

void Store(QSettings &settings, TPasswordKind kind, const QString &password)
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    // MakeRecord is called without a count, so its default iteration count is written into the
    // record.
    settings.setValue(SettingsKey(kind), MakeRecord(password, salt));
    // sync writes the new record to storage immediately rather than at a later save.
    settings.sync();
}

} // namespace Passwords
