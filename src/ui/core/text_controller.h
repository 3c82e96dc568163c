#pragma once
// The text of one input, owned by a screen's state and bound by its view.
// The state may rewrite it (a quantity typed as 2 becomes 2.0) and the bound
// field follows; what the user types comes back through textChanged.
#include <QObject>
#include <QString>

namespace venquil::ui {

class TextController : public QObject {
  Q_OBJECT

 public:
  explicit TextController(QObject* parent = nullptr) : QObject(parent) {}
  explicit TextController(QString text, QObject* parent = nullptr) : QObject(parent), text_(std::move(text)) {}

  [[nodiscard]] const QString& text() const { return text_; }
  // Emits textChanged only when the text really changes.
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged(text_);
  }
  void clear() { setText(QString()); }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};

}  // namespace venquil::ui
