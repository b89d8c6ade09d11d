#pragma once
// What the maintenance window remembers per user: the texts of its input fields in the
// user's settings file, under the storage name and the control names, and the password in
// the user's keyring (never in the settings file). Also the setting that names the ODBC driver.

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace generator {

// Stored texts are wrapped in one double quote at each end; restoring takes off exactly that
// pair, so a text that itself begins and ends with a quote comes back unchanged. A value
// without the pair (not written by the window) is taken as it stands.
QString QuoteStoredText(const QString& text);
QString UnquoteStoredText(const QString& stored);

// The per-user settings file of the program (~/.config/orvant/orvant.conf).
std::unique_ptr<QSettings> OpenUserSettings();

// A store of control texts under one storage name: "<storage>/<control>/Text".
class TPropertiesStore {
public:
  explicit TPropertiesStore(QString storageName) : storage_(std::move(storageName)) {}
  const QString& StorageName() const { return storage_; }

  // The stored text of a control, or nothing when none is stored.
  std::optional<QString> Restore(QSettings& settings, const QString& control) const;
  // Replaces everything stored under the storage name with these texts, in this order.
  // Returns false when the settings file could not be written.
  bool Store(QSettings& settings, const std::vector<std::pair<QString, QString>>& texts) const;

private:
  QString storage_;
};

// The password in the user's keyring (through QtKeychain). Without a keyring the password is
// simply not remembered: Read gives nothing and Write reports false.
class TPasswordKeyring {
public:
  static constexpr int kTimeoutMs = 10000;
  explicit TPasswordKeyring(QString key) : key_(std::move(key)) {}
  std::optional<QString> Read() const;
  // An empty password removes the entry.
  bool Write(const QString& password) const;

private:
  QString key_;
};

// The ODBC driver the window connects through ("FreeTDS" unless the settings name another)
// and further connection attributes, from the "generator" section of the settings file.
QString OdbcDriverSetting(QSettings& settings);
QString OdbcAttributesSetting(QSettings& settings);

} // namespace generator
