// Catches the warnings Qt prints while it lives, for QAbstractItemModelTester
// in its warning mode: each warning is a promise a model broke.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace venquil::test {

class WarningsCaught {
 public:
  WarningsCaught() {
    caught().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg) caught() << text;
    });
  }
  ~WarningsCaught() { qInstallMessageHandler(previous_); }
  WarningsCaught(const WarningsCaught&) = delete;
  WarningsCaught& operator=(const WarningsCaught&) = delete;

  [[nodiscard]] static const QStringList& warnings() { return caught(); }
  [[nodiscard]] static std::string text() { return caught().join(u'\n').toStdString(); }

 private:
  static QStringList& caught() {
    static QStringList kept;
    return kept;
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace venquil::test
