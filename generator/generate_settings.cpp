#include "generator/generate_settings.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <qt6keychain/keychain.h>

namespace generator {

namespace {

const QString kService = QStringLiteral("orvant");

// Runs a keyring job to its end, or gives up after the time-out (a keyring that does not
// answer must not hang the window). The job deletes itself when it finishes; `done` sees a
// job that finished in time and succeeded.
bool RunJob(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& done = {}) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QEventLoop loop;
  bool ok = false;
  bool finished = false;
  // The loop is the context: a job that finishes after the time-out reaches nothing here.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
    ok = j->error() == QKeychain::NoError;
    if (ok && done) done(j);
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(TPasswordKeyring::kTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!finished) loop.exec();
  return finished && ok;
}

} // namespace

QString QuoteStoredText(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString UnquoteStoredText(const QString& stored) {
  if (stored.size() >= 2 && stored.startsWith(QLatin1Char('"')) && stored.endsWith(QLatin1Char('"')))
    return stored.mid(1, stored.size() - 2);
  return stored;
}

std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orvant"),
                                     QStringLiteral("orvant"));
}

std::optional<QString> TPropertiesStore::Restore(QSettings& settings, const QString& control) const {
  const QString key = storage_ + QLatin1Char('/') + control + QStringLiteral("/Text");
  if (!settings.contains(key)) return std::nullopt;
  return UnquoteStoredText(settings.value(key).toString());
}

bool TPropertiesStore::Store(QSettings& settings, const std::vector<std::pair<QString, QString>>& texts) const {
  settings.remove(storage_);
  for (const auto& [control, text] : texts)
    settings.setValue(storage_ + QLatin1Char('/') + control + QStringLiteral("/Text"), QuoteStoredText(text));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

std::optional<QString> TPasswordKeyring::Read() const {
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(key_);
  QString password;
  if (!RunJob(job, [&password](QKeychain::Job* j) { password = static_cast<QKeychain::ReadPasswordJob*>(j)->textData(); }))
    return std::nullopt;
  return password;
}

bool TPasswordKeyring::Write(const QString& password) const {
  if (password.isEmpty()) {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key_);
    return RunJob(job);
  }
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setKey(key_);
  job->setTextData(password);
  return RunJob(job);
}

QString OdbcDriverSetting(QSettings& settings) {
  return settings.value(QStringLiteral("generator/OdbcDriver"), QStringLiteral("FreeTDS")).toString();
}

QString OdbcAttributesSetting(QSettings& settings) {
  return settings.value(QStringLiteral("generator/OdbcAttributes")).toString();
}

} // namespace generator
