#pragma once
// A text field with a list of matches under it, as the invoice editor offers
// clients and catalog items.
#include <QStringList>

#include <functional>

#include "ui/style.h"
#include "ui/text_field.h"

namespace venquil::ui {

// A text field that offers matches as the user types: arrow keys move the
// highlight (the first match is highlighted), Enter picks it, Esc closes the
// list. Programmatic text changes do not open the list.
class SuggestionField : public TextField {
  Q_OBJECT

 public:
  using Source = std::function<QStringList(const QString& typed)>;

  explicit SuggestionField(const QString& label = {}, QWidget* parent = nullptr);
  ~SuggestionField() override;

  void setSource(Source source);
  QStringList suggestions() const { return options_; }
  int highlightedIndex() const { return highlighted_; }
  bool isListShown() const;
  void pick(int index);

 Q_SIGNALS:
  void suggestionChosen(int index, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class List;
  void refresh(const QString& typed);
  void showList();
  void hideList();

  Source source_;
  QStringList options_;
  int highlighted_ = -1;
  List* list_;
};
}  // namespace venquil::ui
